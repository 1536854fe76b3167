// Each check of a load's link graph over a table of small graphs: what it
// refuses, what it lets through, and links with an end outside the records.
#include "scenegraph/core/link_graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// A link between two records, given by index. An end may lie outside the records, as in the cases
// with 5 and -1. Sole marks an owner that expects to be the only one; other owning links may share
// their target.
struct Edge {
  int32_t from;
  int32_t to;
  bool sole = false;
  // Walked without recursion: adds no level.
  bool flat = false;
};

struct Graph {
  int32_t nodes;
  std::vector<Edge> owning;
  std::vector<Edge> plain;
  std::vector<int32_t> top_level;
};

// Turns the compact test form into a LinkGraph. The flag is turned round on the way: the graph
// asks whether a link deepens the chain, the table says which ones do not.
LinkGraph Build(const Graph& g) {
  return LinkGraph::Of(
      g.nodes, g.owning, g.plain, [](const Edge& e) { return e.sole; }, [](const Edge& e) { return !e.flat; },
      [&](int32_t i) { return std::find(g.top_level.begin(), g.top_level.end(), i) != g.top_level.end(); });
}

struct SoleCase {
  const char* what;
  Graph graph;
  bool refused;
};

// Only two sole links to one object are refused. Two from the same owner count as two, while a
// counted owner beside a sole one passes. Links with an end outside the records are left out, so
// an owner numbered 5 among two records does not clash.
TEST(LinkGraphTest, HasSecondSoleOwner) {
  const SoleCase cases[] = {
      {"no links", {3, {}, {}, {}}, false},
      {"one sole owner each", {3, {{0, 1, true}, {0, 2, true}}, {}, {}}, false},
      {"two sole owners", {3, {{0, 2, true}, {1, 2, true}}, {}, {}}, true},
      {"one field naming the child twice", {2, {{0, 1, true}, {0, 1, true}}, {}, {}}, true},
      {"a sole and a counted owner", {3, {{0, 2, true}, {1, 2, false}}, {}, {}}, false},
      {"two counted owners", {3, {{0, 2}, {1, 2}}, {}, {}}, false},
      {"plain links do not own", {3, {{0, 2, true}}, {{1, 2}}, {}}, false},
      {"a second owner outside the records", {2, {{0, 1, true}, {5, 1, true}, {0, -1, true}}, {}, {}}, false},
  };
  for (const SoleCase& c : cases) EXPECT_EQ(HasSecondSoleOwner(Build(c.graph)), c.refused) << c.what;
}

struct DepthCase {
  const char* what;
  Graph graph;
  int32_t limit;
  bool refused;
};

// A chain 0 -> 1 -> ... -> n-1, forward or with its records in reverse.
Graph Chain(int32_t n, bool reversed) {
  Graph g{n, {}, {}, {}};
  // For n = 4 the reversed form gives 3 -> 2, 2 -> 1, 1 -> 0, so each owner comes after what it
  // owns. A depth count that relied on record order would get this wrong.
  for (int32_t i = 0; i + 1 < n; ++i) g.owning.push_back(reversed ? Edge{n - 1 - i, n - 2 - i} : Edge{i, i + 1});
  return g;
}

// The limit counts objects, not links: four in a row pass a limit of 4. A cycle is refused
// whatever the limit, even when its links are all flat. With 0 -> 1 -> 2 flat and 2 -> 3
// deepening, the depth is 2; making 1 -> 2 deepen as well gives 3.
TEST(LinkGraphTest, HasOwningChainPastDepth) {
  const DepthCase cases[] = {
      {"no links", {4, {}, {}, {}}, 1, false},
      {"a chain at the limit", Chain(4, false), 4, false},
      {"a chain past the limit", Chain(5, false), 4, true},
      {"a backward chain at the limit", Chain(4, true), 4, false},
      {"a backward chain past the limit", Chain(5, true), 4, true},
      {"a cycle", {3, {{0, 1}, {1, 2}, {2, 0}}, {}, {}}, 10, true},
      {"an object owning itself", {2, {{1, 1}}, {}, {}}, 10, true},
      {"a shared object is no cycle", {3, {{0, 2}, {1, 2}, {1, 0}}, {}, {}}, 10, false},
      {"the longest of two branches counts", {5, {{4, 0}, {0, 1}, {4, 3}}, {}, {}}, 2, true},
      {"a plain link back closes no cycle", {2, {{0, 1}}, {{1, 0}}, {}}, 10, false},
      {"a deep chain of many records", Chain(100000, true), 100000, false},
      {"flat links add no level", {4, {{0, 1, false, true}, {1, 2, false, true}, {2, 3}}, {}, {}}, 2, false},
      {"a deepening link past flat ones", {4, {{0, 1, false, true}, {1, 2}, {2, 3}}, {}, {}}, 2, true},
      {"a cycle of flat links", {2, {{0, 1, false, true}, {1, 0, false, true}}, {}, {}}, 10, true},
  };
  for (const DepthCase& c : cases) EXPECT_EQ(HasOwningChainPastDepth(Build(c.graph), c.limit), c.refused) << c.what;
}

struct KeptCase {
  const char* what;
  Graph graph;
  std::vector<int32_t> kept;
  bool owns_top_level;
};

// An object is kept when a plain link reaches it and it is neither owned nor top-level; all it
// owns is kept with it. The second answer tells whether something kept owns a top-level object,
// directly or further down.
TEST(LinkGraphTest, KeptThroughPlainLinksAndKeptOwnsTopLevel) {
  const KeptCase cases[] = {
      {"owning links only", {3, {{0, 1}}, {}, {0}}, {}, false},
      {"a plain link to a loose object", {3, {{0, 1}}, {{1, 2}}, {0}}, {2}, false},
      {"what the kept object owns is kept too", {4, {{2, 3}}, {{0, 2}}, {0}}, {2, 3}, false},
      {"a plain link to an owned object keeps nothing", {2, {{0, 1}}, {{0, 1}}, {0}}, {}, false},
      {"a plain link to a top-level object keeps nothing", {2, {}, {{0, 1}}, {0, 1}}, {}, false},
      {"nothing reaches an unlinked object", {3, {}, {{1, 2}}, {0}}, {}, false},
      {"a kept object owning a top-level one", {3, {{2, 1}}, {{0, 2}}, {0, 1}}, {2}, true},
      {"a kept object owning its top-level holder", {2, {{1, 0}}, {{0, 1}}, {0}}, {1}, true},
      {"owning a top-level object two steps down", {4, {{2, 3}, {3, 1}}, {{0, 2}}, {0, 1}}, {2, 3}, true},
  };
  for (const KeptCase& c : cases) {
    const LinkGraph graph = Build(c.graph);
    const std::vector<int32_t> kept = KeptThroughPlainLinks(graph);
    // The lists are compared with their order, so the result has to come in ascending index order.
    EXPECT_EQ(kept, c.kept) << c.what;
    EXPECT_EQ(KeptOwnsTopLevel(graph, kept), c.owns_top_level) << c.what;
  }
}

}  // namespace

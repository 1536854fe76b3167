// The links one load resolved, as a graph over its records (by index), built
// once when the link pass ends. The checks of the load are free functions
// over it, each named for what it refuses; none recurses, so a chain as deep
// as the data allows costs memory, never stack.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class LinkGraph {
 public:
  // Owning and plain links as (from, to) record indices; a link with an end
  // outside 0..nodes-1 is left out. sole(link) tells an owning link that is
  // its target's one owner, deepens(link) one that adds a level to the
  // chains walks follow by recursion; top_level(i) a record in the
  // top-level list.
  template <class Owning, class Plain, class Sole, class Deepens, class TopLevel>
  static LinkGraph Of(int32_t nodes, const Owning& owning, const Plain& plain, Sole&& sole, Deepens&& deepens,
                      TopLevel&& top_level) {
    LinkGraph graph(nodes);
    const auto known = [&](const auto& link) { return graph.Holds(link.from, link.to); };
    graph.owning_.Fill(nodes, owning, known);
    graph.plain_.Fill(nodes, plain, known);
    graph.deepens_.assign(graph.owning_.targets.size(), 1);
    std::vector<int32_t> fill(graph.owning_.first.begin(), graph.owning_.first.end() - 1);
    for (const auto& link : owning) {
      if (!known(link)) continue;
      graph.deepens_[static_cast<size_t>(fill[static_cast<size_t>(link.from)]++)] = deepens(link) ? 1 : 0;
      if (sole(link)) graph.sole_targets_.push_back(link.to);
      graph.forward_ = graph.forward_ && link.to > link.from;
    }
    for (int32_t i = 0; i < nodes; ++i) graph.top_level_[static_cast<size_t>(i)] = top_level(i) ? 1 : 0;
    return graph;
  }

  // Links by source in one array each: the targets of node are
  // targets[first[node]] .. targets[first[node + 1] - 1].
  struct Edges {
    std::vector<int32_t> first;
    std::vector<int32_t> targets;

    int32_t Begin(int32_t node) const { return first[static_cast<size_t>(node)]; }
    int32_t End(int32_t node) const { return first[static_cast<size_t>(node) + 1]; }
    int32_t Target(int32_t edge) const { return targets[static_cast<size_t>(edge)]; }
    template <class Links, class Known>
    void Fill(int32_t nodes, const Links& links, Known&& known);
  };

  int32_t Nodes() const { return nodes_; }
  const Edges& Owning() const { return owning_; }
  const Edges& Plain() const { return plain_; }
  bool HasPlainLinks() const { return !plain_.targets.empty(); }
  // 1 when owning link edge (in the order of Owning().targets) adds a level
  // to a chain, 0 for a link walked without recursion.
  int32_t Deepens(int32_t edge) const { return deepens_[static_cast<size_t>(edge)]; }
  // The target of every sole link, once per link.
  const std::vector<int32_t>& SoleTargets() const { return sole_targets_; }
  bool IsTopLevel(int32_t node) const { return top_level_[static_cast<size_t>(node)] != 0; }
  // Every owning link leads to a later record (a writer's order when no
  // object is shared): then no owning link closes a cycle.
  bool OwningLinksLeadForward() const { return forward_; }

 private:
  explicit LinkGraph(int32_t nodes) : nodes_(nodes < 0 ? 0 : nodes), top_level_(static_cast<size_t>(nodes_), 0) {}
  bool Holds(int32_t from, int32_t to) const { return from >= 0 && from < nodes_ && to >= 0 && to < nodes_; }

  int32_t nodes_;
  Edges owning_;
  Edges plain_;
  std::vector<uint8_t> deepens_;
  std::vector<int32_t> sole_targets_;
  std::vector<uint8_t> top_level_;
  bool forward_ = true;
};

template <class Links, class Known>
void LinkGraph::Edges::Fill(int32_t nodes, const Links& links, Known&& known) {
  first.assign(static_cast<size_t>(nodes) + 1, 0);
  for (const auto& link : links) {
    if (known(link)) ++first[static_cast<size_t>(link.from) + 1];
  }
  for (size_t i = 0; i < static_cast<size_t>(nodes); ++i) first[i + 1] += first[i];
  targets.assign(static_cast<size_t>(first.back()), 0);
  std::vector<int32_t> fill(first.begin(), first.end() - 1);
  for (const auto& link : links) {
    if (known(link)) targets[static_cast<size_t>(fill[static_cast<size_t>(link.from)]++)] = link.to;
  }
}

// Refuses an object with two sole owners (a child with two parents).
bool HasSecondSoleOwner(const LinkGraph& graph);

// Refuses a cycle of owning links, and a chain of more than depth_limit
// objects along owning links that deepen.
bool HasOwningChainPastDepth(const LinkGraph& graph, int32_t depth_limit);

// What the top-level records reach: the records reached only with some
// plain link on the way, in record order (the load keeps them alive). Empty
// without plain links.
std::vector<int32_t> KeptThroughPlainLinks(const LinkGraph& graph);

// Refuses a kept record that owns, directly or along owning links, a
// top-level record: that record would hold its own keep.
bool KeptOwnsTopLevel(const LinkGraph& graph, const std::vector<int32_t>& kept);

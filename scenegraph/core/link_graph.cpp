#include "scenegraph/core/link_graph.h"

#include <algorithm>
#include <utility>

#include "scenegraph/core/object_stream.h"

namespace {

// Takes the chain length a node heads from its owned nodes' lengths; false
// past the limit.
bool TakeHeight(const LinkGraph& graph, std::vector<int32_t>& height, int32_t node, int32_t limit) {
  const LinkGraph::Edges& owning = graph.Owning();
  int32_t& own = height[static_cast<size_t>(node)];
  for (int32_t e = owning.Begin(node); e < owning.End(node); ++e) {
    own = std::max(own, height[static_cast<size_t>(owning.Target(e))] + graph.Deepens(e));
  }
  return own <= limit;
}

// Links that all lead forward: one sweep from the last record back gives
// every height.
bool ForwardChainPastDepth(const LinkGraph& graph, std::vector<int32_t>& height, int32_t limit) {
  for (int32_t node = graph.Nodes(); node-- > 0;) {
    if (!TakeHeight(graph, height, node, limit)) return true;
  }
  return false;
}

// Otherwise an iterative depth-first search: 0 unseen, 1 on the path, 2
// done; a node's height is taken on the way back, and a link to a node on
// the path closes a cycle.
bool SearchedChainPastDepth(const LinkGraph& graph, std::vector<int32_t>& height, int32_t limit) {
  const LinkGraph::Edges& owning = graph.Owning();
  std::vector<uint8_t> state(static_cast<size_t>(graph.Nodes()), 0);
  std::vector<std::pair<int32_t, int32_t>> path;  // node, next edge
  for (int32_t start = 0; start < graph.Nodes(); ++start) {
    if (state[static_cast<size_t>(start)] != 0) continue;
    state[static_cast<size_t>(start)] = 1;
    path.push_back({start, owning.Begin(start)});
    while (!path.empty()) {
      auto& [node, next] = path.back();
      if (next < owning.End(node)) {
        const int32_t to = owning.Target(next++);
        if (state[static_cast<size_t>(to)] == 1) return true;
        if (state[static_cast<size_t>(to)] == 0) {
          state[static_cast<size_t>(to)] = 1;
          path.push_back({to, owning.Begin(to)});
        }
        continue;
      }
      if (!TakeHeight(graph, height, node, limit)) return true;
      state[static_cast<size_t>(node)] = 2;
      path.pop_back();
    }
  }
  return false;
}

// Marks with mark every node the work list reaches that carries no mark
// yet, along owning links and, with through_plain, plain ones too.
void Spread(const LinkGraph& graph, std::vector<uint8_t>& reach, std::vector<int32_t>& work, uint8_t mark,
            bool through_plain) {
  while (!work.empty()) {
    const int32_t node = work.back();
    work.pop_back();
    for (const LinkGraph::Edges* edges : {&graph.Owning(), through_plain ? &graph.Plain() : nullptr}) {
      if (edges == nullptr) continue;
      for (int32_t e = edges->Begin(node); e < edges->End(node); ++e) {
        const int32_t to = edges->Target(e);
        if (reach[static_cast<size_t>(to)] != 0) continue;
        reach[static_cast<size_t>(to)] = mark;
        work.push_back(to);
      }
    }
  }
}

}  // namespace

bool HasSecondSoleOwner(const LinkGraph& graph) {
  std::vector<uint8_t> owners(static_cast<size_t>(graph.Nodes()), 0);
  for (int32_t to : graph.SoleTargets()) {
    if (++owners[static_cast<size_t>(to)] > 1) return true;
  }
  return false;
}

bool HasOwningChainPastDepth(const LinkGraph& graph, int32_t depth_limit) {
  std::vector<int32_t> height(static_cast<size_t>(graph.Nodes()), 1);
  if (graph.OwningLinksLeadForward()) return ForwardChainPastDepth(graph, height, depth_limit);
  return SearchedChainPastDepth(graph, height, depth_limit);
}

std::vector<int32_t> KeptThroughPlainLinks(const LinkGraph& graph) {
  std::vector<int32_t> kept;
  if (!graph.HasPlainLinks()) return kept;
  // 1: reached from the top-level list through owning links alone; 2:
  // reached only with some plain link on the way.
  const size_t n = static_cast<size_t>(graph.Nodes());
  std::vector<uint8_t> reach(n, 0);
  std::vector<int32_t> work;
  for (int32_t i = 0; i < graph.Nodes(); ++i) {
    if (!graph.IsTopLevel(i)) continue;
    reach[static_cast<size_t>(i)] = 1;
    work.push_back(i);
  }
  Spread(graph, reach, work, 1, false);
  for (int32_t i = 0; i < graph.Nodes(); ++i) {
    if (reach[static_cast<size_t>(i)] == 1) work.push_back(i);
  }
  Spread(graph, reach, work, 2, true);
  for (int32_t i = 0; i < graph.Nodes(); ++i) {
    if (reach[static_cast<size_t>(i)] == 2) kept.push_back(i);
  }
  return kept;
}

bool KeptOwnsTopLevel(const LinkGraph& graph, const std::vector<int32_t>& kept) {
  std::vector<uint8_t> owned(static_cast<size_t>(graph.Nodes()), 0);
  std::vector<int32_t> work(kept.begin(), kept.end());
  while (!work.empty()) {
    const int32_t node = work.back();
    work.pop_back();
    for (int32_t e = graph.Owning().Begin(node); e < graph.Owning().End(node); ++e) {
      const int32_t to = graph.Owning().Target(e);
      if (graph.IsTopLevel(to)) return true;
      if (owned[static_cast<size_t>(to)] != 0) continue;
      owned[static_cast<size_t>(to)] = 1;
      work.push_back(to);
    }
  }
  return false;
}

// The checks of a finished link pass over the graph of its links (see
// link_graph.h). The objects that the top-level list reaches only through
// some plain link are listed in kept: the load keeps them alive.
bool ObjectStream::CheckLinks(std::vector<int32_t>& kept) const {
  kept.clear();
  const LinkGraph graph = LinkGraph::Of(
      static_cast<int32_t>(link_records_.size()), owning_links_, plain_links_,
      [](const OwningLink& link) { return link.kind == LinkKind::Sole; }, [](const OwningLink& link) { return !link.flat; },
      [this](int32_t i) { return IsTopLevel(link_records_[static_cast<size_t>(i)].GetObject()); });
  if (HasSecondSoleOwner(graph) || HasOwningChainPastDepth(graph, kMaxOwningDepth)) return false;
  kept = KeptThroughPlainLinks(graph);
  return !KeptOwnsTopLevel(graph, kept);
}

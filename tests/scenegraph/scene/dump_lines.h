// Reading expanded dump nodes in tests: the lines, and the label of each
// child.
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "scenegraph/core/dump_tree.h"

inline std::vector<std::string> Lines(DumpTree* node) {
  std::vector<std::string> lines;
  for (int32_t i = 0; i < node->LineCount(); ++i) lines.emplace_back(node->GetLine(i) ? node->GetLine(i) : "<null>");
  return lines;
}

// The first word of each child's first line: the type its lazy node stands for.
inline std::vector<std::string> ChildTypes(DumpTree* node) {
  std::vector<std::string> types;
  for (int32_t i = 0; i < node->ChildCount(); ++i) {
    const std::string line = node->ChildAt(i) ? node->ChildAt(i)->GetLine(0) : "<null>";
    types.push_back(line.substr(0, line.find(' ')));
  }
  return types;
}

// The expanded node's lines, and the type its only lazy child stands for.
inline std::pair<std::vector<std::string>, std::string> Dump(Object* object) {
  std::unique_ptr<DumpTree> node(object->BuildDumpTree(true));
  const std::vector<std::string> children = ChildTypes(node.get());
  return {Lines(node.get()), children.size() == 1 ? children[0] : "<none>"};
}

// A YAML document as a plain tree, read by libyaml: the kit reads problem packages'
// problem.yaml and testdata.yaml with it. Scalars keep their text as written (no types are
// guessed); a mapping keeps its keys in the file's order, and a key written twice is refused.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kit::yaml {

struct Node {
  enum class Kind { empty, scalar, map, list };
  Kind kind = Kind::empty;
  std::string text;                                   // a scalar's
  std::vector<std::pair<std::string, Node>> entries;  // a mapping's, keys scalars
  std::vector<Node> items;                            // a list's
  int line = 0;                                       // where it starts, from 1

  // The entry of a mapping by key; nullptr when there is none (or this is no mapping).
  const Node* find(const std::string& key) const;
  bool scalar() const { return kind == Kind::scalar; }
};

// The first document of `bytes` into `root` (empty for an empty file); false with `error`
// ("line 3: could not find expected ':'") when it is no YAML, a key is not a scalar or is
// written twice, or the document nests deeper than 32 levels.
bool parse(const std::string& bytes, Node& root, std::string& error);

}  // namespace kit::yaml

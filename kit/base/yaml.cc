/*
 * Loads the bytes with libyaml into its own document, then copies that document node by node into
 * the Node tree. convert() handles one node and calls itself for list items; for mappings it goes
 * through convert_map(), which calls back into convert() for each value. The first failure writes
 * `error` with its line and travels up as false, so `root` may then be partly filled.
 */
#include "base/yaml.h"

#include <yaml.h>

#include <memory>

namespace kit::yaml {

namespace {

// Aliases may make a small document name itself: the depth bound ends that.
constexpr int most_depth = 32;

// `doc` is filled in only by a successful load, so the destructor may delete it only after parse()
// has set `loaded`.
struct Document {
  yaml_document_t doc;
  bool loaded = false;
  ~Document() {
    if (loaded) yaml_document_delete(&doc);
  }
};

std::string at_line(const yaml_node_t* n) { return "line " + std::to_string(n->start_mark.line + 1) + ": "; }

bool convert(yaml_document_t& doc, yaml_node_t* n, int depth, Node& out, std::string& error);

bool convert_map(yaml_document_t& doc, yaml_node_t* n, int depth, Node& out, std::string& error) {
  out.kind = Node::Kind::map;
  for (yaml_node_pair_t* p = n->data.mapping.pairs.start; p < n->data.mapping.pairs.top; ++p) {
    yaml_node_t* key = yaml_document_get_node(&doc, p->key);
    yaml_node_t* value = yaml_document_get_node(&doc, p->value);
    if (!key || !value) return error = at_line(n) + "a broken mapping", false;
    if (key->type != YAML_SCALAR_NODE) return error = at_line(key) + "a key that is not a plain word", false;
    std::string k(reinterpret_cast<const char*>(key->data.scalar.value), key->data.scalar.length);
    // Looks among the entries already added, so the error names the line of the second writing of
    // the key.
    if (out.find(k)) return error = at_line(key) + "the key " + k + " is written twice", false;
    Node v;
    if (!convert(doc, value, depth + 1, v, error)) return false;
    out.entries.emplace_back(std::move(k), std::move(v));
  }
  return true;
}

bool convert(yaml_document_t& doc, yaml_node_t* n, int depth, Node& out, std::string& error) {
  // The root is at depth 0, so a node at depth 32 still passes and one at 33 is refused.
  if (depth > most_depth) return error = at_line(n) + "nested deeper than " + std::to_string(most_depth) + " levels", false;
  out.line = static_cast<int>(n->start_mark.line) + 1;
  switch (n->type) {
    case YAML_SCALAR_NODE: {
      // Copied by length: a double-quoted scalar may hold a zero byte.
      out.text.assign(reinterpret_cast<const char*>(n->data.scalar.value), n->data.scalar.length);
      // A plain "~", "null" or nothing at all is YAML's null: a key without a value.
      const bool plain = n->data.scalar.style == YAML_PLAIN_SCALAR_STYLE;
      // The style decides: a bare null becomes empty, while "null" in quotes stays a scalar with
      // that text.
      out.kind = plain && (out.text.empty() || out.text == "~" || out.text == "null") ? Node::Kind::empty
                                                                                        : Node::Kind::scalar;
      return true;
    }
    case YAML_SEQUENCE_NODE:
      out.kind = Node::Kind::list;
      for (yaml_node_item_t* i = n->data.sequence.items.start; i < n->data.sequence.items.top; ++i) {
        yaml_node_t* item = yaml_document_get_node(&doc, *i);
        if (!item) return error = at_line(n) + "a broken list", false;
        // The child is built in place. The recursion adds only to the child's own lists, never to
        // this one, so the reference to back() stays good.
        out.items.emplace_back();
        if (!convert(doc, item, depth + 1, out.items.back(), error)) return false;
      }
      return true;
    case YAML_MAPPING_NODE: return convert_map(doc, n, depth, out, error);
    case YAML_NO_NODE: break;
  }
  out.kind = Node::Kind::empty;
  return true;
}

}  // namespace

const Node* Node::find(const std::string& key) const {
  for (const auto& [k, v] : entries)
    if (k == key) return &v;
  return nullptr;
}

bool parse(const std::string& bytes, Node& root, std::string& error) {
  root = Node{};
  yaml_parser_t parser;
  if (!yaml_parser_initialize(&parser)) return error = "out of memory", false;
  // From here on every return frees the parser.
  std::unique_ptr<yaml_parser_t, void (*)(yaml_parser_t*)> hold(&parser, yaml_parser_delete);
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  Document d;
  if (!yaml_parser_load(&parser, &d.doc)) {
    // libyaml counts lines from 0, people from 1.
    error = "line " + std::to_string(parser.problem_mark.line + 1) + ": " +
            (parser.problem ? parser.problem : "not YAML");
    return false;
  }
  d.loaded = true;
  yaml_node_t* top = yaml_document_get_root_node(&d.doc);
  // An input without a document has no root node: that is a success, and `root` stays the empty
  // Node set at the start.
  return !top || convert(d.doc, top, 0, root, error);
}

}  // namespace kit::yaml

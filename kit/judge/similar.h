// Sources that look copied: each source reduced to a token-level fingerprint, in which comments,
// blanks and the names a person chooses count for nothing, and every pair of contestants'
// sources for one problem compared by their fingerprints. A hint for the jury, never a verdict.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace kit {

// The source's tokens with the differences that copying hides taken out: comments and blanks
// are gone, every name that is not a keyword is "I", every string or character literal "S";
// keywords, numbers and operators stay. `comments` says where comments start ("//", "#") and,
// with a second word, where a block one ends ("/* */").
std::vector<std::string> normalised_tokens(const std::string& text, const std::vector<std::string>& comments);

// The fingerprint: the winnowed hashes of the runs of `k` tokens (the least hash of each
// window of `window` runs in a row), so that a copy keeps most of them however its parts are
// moved. A source shorter than `k` tokens is one hash of all of them.
struct Fingerprint {
  std::set<std::uint64_t> hashes;
  std::size_t tokens = 0;
};
Fingerprint fingerprint(const std::vector<std::string>& tokens, std::size_t k = 8, std::size_t window = 4);

// How much of the two fingerprints is shared, in percent (0 to 100): the hashes both have
// among all the hashes either has.
int similarity(const Fingerprint& a, const Fingerprint& b);

// One contestant's source for one problem, as the check reads it.
struct SourceText {
  std::string contestant;
  std::string problem;
  std::string text;
  std::vector<std::string> comments;  // the source language's comment starts
};

// Two contestants whose sources for `problem` share `percent` of their fingerprints.
struct SimilarPair {
  std::string problem;
  std::string first, second;  // in the order the sources were given
  int percent = 0;
};

// Every pair of sources for the same problem that share at least `least` percent, by problem
// in the order of first appearance, then by figure, highest first, then in the order given.
std::vector<SimilarPair> similar_pairs(const std::vector<SourceText>& sources, int least);

// The pairs as the console shows them after the scoreboard: a heading that says what they are
// and one line a pair ("PROBLEM  ana  bob  100%"); empty for none.
std::string similar_text(const std::vector<SimilarPair>& pairs);

}  // namespace kit

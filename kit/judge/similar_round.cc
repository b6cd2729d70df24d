/*
 * Gathers source texts, from a round or straight from a folder of contestants, and adds the
 * similar pairs to the round's JSON record. Both gatherers take a regular file in a known
 * language, within one size bound, and pass over others without a message. similar_in_round
 * compares what it gathered at once, while folder_sources leaves that to its caller.
 */
#include "judge/similar_round.h"

#include <sys/stat.h>

#include <cctype>

#include <nlohmann/json.hpp>

#include "base/path.h"
#include "kitio.h"

namespace kit {

namespace {

// 4 * 1048576 = 4194304 bytes; a file of exactly that size is still read.
constexpr long long most_bytes = 4ll << 20;

}  // namespace

std::vector<SimilarPair> similar_in_round(const Contest& c, int least) {
  std::vector<SourceText> texts;
  for (std::size_t who = 0; who < c.contestants.size(); ++who)
    for (std::size_t k = 0; k < c.problems.size() && k < c.sources[who].size(); ++k) {
      const Source& s = c.sources[who][k];
      struct stat st;
      if (s.path.empty() || !s.language || !s.refused.empty()) continue;
      if (lstat(s.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > most_bytes) continue;
      SourceText t{c.contestants[who], c.problems[k].problem->name, "", s.language->comments};
      if (kitio::read_whole(s.path, t.text) == 0) texts.push_back(std::move(t));
    }
  return similar_pairs(texts, least);
}

bool folder_sources(const std::string& dir, const std::vector<Language>& langs, std::vector<SourceText>& sources,
                    std::string& error) {
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = "no contestants folder " + dir;
    return false;
  }
  for (const std::string& who : kitio::entries(dir)) {
    const std::string folder = dir + "/" + who;
    // lstat, unlike the stat above, does not follow a link, so a linked sub-folder is no
    // contestant.
    if (who[0] == '.' || lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    for (const std::string& file : kitio::entries(folder)) {
      const Language* lang = language_of(langs, file);
      const std::string path = folder + "/" + file;
      if (!lang || editor_backup(file) || lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > most_bytes)
        continue;
      std::string problem = stem_of(file);
      // "Sum.cpp" and "sum.py" must meet as one problem, "sum"; the cast to unsigned char is there
      // because tolower is undefined for most negative values.
      for (char& c : problem) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      SourceText t{who, problem, "", lang->comments};
      if (kitio::read_whole(path, t.text) == 0) sources.push_back(std::move(t));
    }
  }
  return true;
}

std::string with_similar(const std::string& json, const std::vector<SimilarPair>& pairs) {
  if (pairs.empty()) return json;
  // The ordered type keeps the record's fields in their order, so a new one lands last; text that
  // is not JSON makes parse throw.
  nlohmann::ordered_json j = nlohmann::ordered_json::parse(json);
  j["similar"] = nlohmann::ordered_json::array();
  for (const SimilarPair& p : pairs)
    j["similar"].push_back({{"problem", printable(p.problem)},
                            {"contestants", {shown_name(p.first), shown_name(p.second)}},
                            {"percent", p.percent}});
  return j.dump(1) + "\n";
}

}  // namespace kit

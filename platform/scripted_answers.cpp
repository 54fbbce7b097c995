/*
 * Reads two environment variables into a shared log path and answer queue, which Next consumes
 * from the front.
 */
#include "platform/scripted_answers.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

void ScriptedAnswers::Log(const std::string& line) const {
  if (logPath.empty()) return;
  if (FILE* f = fopen(logPath.c_str(), "a")) {
    fprintf(f, "%s\n", line.c_str());
    fclose(f);
  }
}

const std::string* ScriptedAnswers::Next() { return next < answers.size() ? &answers[next++] : nullptr; }

std::shared_ptr<ScriptedAnswers> ScriptedAnswersFromEnvironment(const char* logVariable, const char* answersVariable) {
  const char* log = getenv(logVariable);
  const char* answers = getenv(answersVariable);
  // A variable set to an empty string counts as unset here.
  if ((!log || !*log) && (!answers || !*answers)) return nullptr;
  auto s = std::make_shared<ScriptedAnswers>();
  s->logPath = log ? log : "";
  if (answers) {
    // "a,,b" gives three answers, the middle one empty; a trailing comma adds none.
    std::stringstream ss(answers);
    std::string w;
    while (std::getline(ss, w, ',')) s->answers.push_back(w);
  }
  return s;
}

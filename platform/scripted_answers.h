// Whole-program runs answer boxes and menus from the environment: a log file
// that receives one line per question, and a comma list of answers in order.
#pragma once
#include <memory>
#include <string>
#include <vector>

struct ScriptedAnswers {
  std::string logPath;
  std::vector<std::string> answers;
  size_t next = 0;
  // Appends one line to the log, when there is one.
  void Log(const std::string& line) const;
  // The next answer, or null once they are used up.
  const std::string* Next();
};

// Null when neither variable is set (the real boxes and menus then show).
std::shared_ptr<ScriptedAnswers> ScriptedAnswersFromEnvironment(const char* logVariable, const char* answersVariable);

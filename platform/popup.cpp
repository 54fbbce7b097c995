#include "platform/popup.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "platform/qt_host.h"

namespace {
PopupHook g_hook;
}  // namespace

void SetPopupHook(PopupHook hook) { g_hook = std::move(hook); }

int ShowPopupMenu(const std::vector<PopupEntry>& entries) {
  if (g_hook) return g_hook(entries);
  QMenu menu(MainWindowWidget());
  std::vector<QAction*> actions;
  for (const PopupEntry& e : entries) {
    if (e.separator) {
      actions.push_back(menu.addSeparator());
      continue;
    }
    QAction* a = menu.addAction(QString::fromStdString(e.caption));
    a->setEnabled(e.enabled);
    a->setCheckable(e.checkable);
    a->setChecked(e.checked);
    actions.push_back(a);
  }
  QAction* chosen = menu.exec(QCursor::pos());
  for (size_t i = 0; i < actions.size(); ++i)
    if (chosen && actions[i] == chosen) return static_cast<int>(i);
  return -1;
}

void InstallPopupHookFromEnvironment() {
  const char* log = getenv("KALENO_MENU_LOG");
  const char* answers = getenv("KALENO_MENU_ANSWERS");
  if ((!log || !*log) && (!answers || !*answers)) return;
  std::string logPath = log ? log : "";
  auto queue = std::make_shared<std::vector<std::string>>();
  if (answers) {
    std::stringstream ss(answers);
    std::string w;
    while (std::getline(ss, w, ',')) queue->push_back(w);
  }
  auto next = std::make_shared<size_t>(0);
  SetPopupHook([logPath, queue, next](const std::vector<PopupEntry>& entries) {
    if (!logPath.empty()) {
      if (FILE* f = fopen(logPath.c_str(), "a")) {
        std::string line;
        for (const PopupEntry& e : entries) {
          if (!line.empty()) line += '|';
          line += e.separator ? std::string("-") : e.caption + (e.enabled ? "" : "(off)");
        }
        fprintf(f, "%s\n", line.c_str());
        fclose(f);
      }
    }
    if (*next >= queue->size()) return -1;
    const std::string& want = (*queue)[(*next)++];
    for (size_t i = 0; i < entries.size(); ++i)
      if (!entries[i].separator && entries[i].enabled && entries[i].caption == want) return static_cast<int>(i);
    return -1;
  });
}

/*
 * Turns a list of entries into a menu and gives back the index of the chosen entry in that same
 * list, or -1. A hook, once set, is asked instead and no real menu opens; the environment set-up
 * installs one that logs each menu and takes the next scripted answer.
 */
#include "platform/popup.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QString>

#include "platform/modal.h"
#include "platform/qt_host.h"
#include "platform/scripted_answers.h"

namespace {
PopupHook g_hook;
}  // namespace

void SetPopupHook(PopupHook hook) { g_hook = std::move(hook); }

int ShowPopupMenu(const std::vector<PopupEntry>& entries) {
  if (g_hook) return g_hook(entries);
  if (ModalWindowsEnded()) return -1;
  QMenu menu(MainWindowWidget());
  std::vector<QAction*> actions;
  for (const PopupEntry& e : entries) {
    if (e.separator) {
      // Separators take a slot too, so that an index into actions is the same index into entries.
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
  GiveFocusBack();
  for (size_t i = 0; i < actions.size(); ++i)
    if (chosen && actions[i] == chosen) return static_cast<int>(i);
  return -1;
}

void InstallPopupHookFromEnvironment() {
  auto scripted = ScriptedAnswersFromEnvironment("KALENO_MENU_LOG", "KALENO_MENU_ANSWERS");
  if (!scripted) return;
  SetPopupHook([scripted](const std::vector<PopupEntry>& entries) {
    std::string line;
    for (const PopupEntry& e : entries) {
      if (!line.empty()) line += '|';
      if (e.separator) {
        line += '-';
        continue;
      }
      line += e.caption + (e.enabled ? "" : "(off)") + (e.checked ? "(checked)" : "");
    }
    scripted->Log(line);
    const std::string* want = scripted->Next();
    if (!want) return -1;
    // Of several entries with the wanted caption the first enabled one wins; a match that is
    // disabled counts as no choice.
    for (size_t i = 0; i < entries.size(); ++i)
      if (!entries[i].separator && entries[i].enabled && entries[i].caption == *want) return static_cast<int>(i);
    return -1;
  });
}

#include "platform/qt_folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QStringList>

#include "platform/paths.h"

namespace {
// The folders a copy of the program could share with a game: the program file's
// (links followed, as Qt takes it) and the one it was started from.
QStringList ProgramFolders() {
  QStringList folders;
  const QString file = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  if (!file.isEmpty()) folders << QFileInfo(file).canonicalPath();
  const QString game = QDir(QString::fromStdString(ProgramFolder())).canonicalPath();
  if (!game.isEmpty() && !folders.contains(game)) folders << game;
  return folders;
}

bool Inside(const QString& path, const QStringList& folders) {
  for (const QString& f : folders)
    if (path == f || path.startsWith(f == QStringLiteral("/") ? f : f + u'/')) return true;
  return false;
}

// A user's folder as Qt would take it, or empty when it is not to be searched.
QString Allowed(const QString& entry, const QStringList& folders) {
  if (entry.isEmpty() || QDir::isRelativePath(entry)) return {};
  const QString path = QDir(entry).canonicalPath();
  return path.isEmpty() || Inside(path, folders) ? QString() : path;
}

void SetPluginPathVariable(const QByteArray& paths) {
  if (paths.isEmpty())
    qunsetenv("QT_PLUGIN_PATH");
  else
    qputenv("QT_PLUGIN_PATH", paths);
}
}  // namespace

void KeepQtToItsOwnFolders() {
  const QStringList folders = ProgramFolders();
  QStringList paths;
  for (const QString& entry : qEnvironmentVariable("QT_PLUGIN_PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts))
    if (const QString path = Allowed(entry, folders); !path.isEmpty() && !paths.contains(path)) paths << path;
  // Qt reads the variable again as the application object is made.
  const QByteArray userPaths = paths.join(QDir::listSeparator()).toLocal8Bit();
  SetPluginPathVariable(userPaths);
  if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM_PLUGIN_PATH") &&
      Allowed(qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH"), folders).isEmpty())
    qunsetenv("QT_QPA_PLATFORM_PLUGIN_PATH");
  const QString qtPlugins = QDir(QLibraryInfo::path(QLibraryInfo::PluginsPath)).canonicalPath();
  if (!qtPlugins.isEmpty() && !paths.contains(qtPlugins)) paths << qtPlugins;

  if (!QCoreApplication::instance() && !folders.isEmpty()) {
    // The application object adds the program file's folder to a list set
    // before it, and keeps it: it drops only the folders it had listed itself
    // that the list set no longer holds. So that folder is first listed as Qt
    // lists a QT_PLUGIN_PATH entry, then set aside.
    QByteArray listed = folders.front().toLocal8Bit();
    if (!userPaths.isEmpty()) listed += QDir::listSeparator().toLatin1() + userPaths;
    qputenv("QT_PLUGIN_PATH", listed);
    QCoreApplication::libraryPaths();
    SetPluginPathVariable(userPaths);
  }
  QCoreApplication::setLibraryPaths(paths);
}

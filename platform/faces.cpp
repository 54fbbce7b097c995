#include "platform/faces.h"

#include <QFont>
#include <QFontInfo>
#include <QHash>
#include <QString>

#include "platform/glyphs.h"

QFont FaceFont(const QString& face, bool fixedPitch) {
  // The installed fonts do not change while the program runs.
  static QHash<QString, QString> found[2];
  QHash<QString, QString>& known = found[fixedPitch ? 1 : 0];
  auto it = known.find(face);
  if (it == known.end()) {
    QString family = QString::fromStdString(MatchFaceFamily(face.toStdString(), fixedPitch));
    if (family.isEmpty()) family = face;
    // Qt knows a family by one of its names; fontconfig may answer with another
    // (a localized one), which Qt takes as an alias of it.
    family = QFontInfo(QFont(family)).family();
    it = known.insert(face, family);
  }
  QFont font(*it);
  font.setFixedPitch(fixedPitch);
  return font;
}

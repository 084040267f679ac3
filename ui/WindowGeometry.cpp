/*
 * Saves Qt's binary window geometry as Base64 text under one INI key and restores it from there.
 */
#include "ui/WindowGeometry.h"

#include <QByteArray>
#include <QWidget>

#include "logging/IniFile.h"

namespace pst {
namespace {

constexpr const char* kSection = "WINDOW";
constexpr const char* kKey = "GEOMETRY";

}  // namespace

bool WindowGeometry::Restore(QWidget& window) const {
    const auto stored = IniFile(m_path).Lookup(kSection, kKey);
    if (!stored || stored->empty()) return false;
    // restoreGeometry returns false for data it does not recognise, so a damaged entry counts as
    // nothing stored.
    return window.restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(*stored)));
}

bool WindowGeometry::Save(const QWidget& window) const {
    return IniFile(m_path).WriteString(kSection, kKey,
                                       window.saveGeometry().toBase64().toStdString());
}

}  // namespace pst

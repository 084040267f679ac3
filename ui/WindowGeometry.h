#pragma once

#include <string>

class QWidget;

namespace pst {

// The main window's size, position and maximised state between runs, kept per home folder in
// its "Window.ini", so that two copies on one bench each come back where they were.
class WindowGeometry {
public:
    static constexpr const char* kFileName = "Window.ini";

    explicit WindowGeometry(std::string path) : m_path(std::move(path)) {}

    // False when nothing usable is stored: the window is left as it is.
    bool Restore(QWidget& window) const;
    // False when the file cannot be written.
    bool Save(const QWidget& window) const;

private:
    std::string m_path;
};

}  // namespace pst

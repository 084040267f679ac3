#pragma once

#include <QWidget>
#include <array>
#include <cstdint>

class QLineEdit;

namespace pst {

// An IPv4 address in four fields of 0 to 255; an empty field counts as 0. The address is a
// 32-bit number whose most significant byte is the first field.
class CIpAddressCtrl : public QWidget {
    Q_OBJECT

public:
    explicit CIpAddressCtrl(QWidget* parent = nullptr);

    uint32_t Address() const;
    void SetAddress(uint32_t address);
    QLineEdit* Field(int index) const { return m_fields.at(static_cast<size_t>(index)); }

signals:
    // The user changed a field.
    void addressEdited(uint32_t address);

private:
    std::array<QLineEdit*, 4> m_fields{};
};

}  // namespace pst

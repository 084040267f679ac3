#pragma once

#include <QWidget>
#include <memory>

#include "servpara/NamFields.h"
#include "ui/PageBinding.h"

namespace Ui {
class CNamPage;
}

namespace pst {

// One NAM on its tab: the controls of the NAM's fields, each bound to them.
class CNamPage : public QWidget {
    Q_OBJECT

public:
    CNamPage(NamFields& fields, QWidget* parent);
    ~CNamPage() override;

    // The fields' values into the controls.
    void Show();

private:
    std::unique_ptr<Ui::CNamPage> m_ui;
    NamFields& m_fields;
    PageBinding<NamFields> m_binding;
};

}  // namespace pst

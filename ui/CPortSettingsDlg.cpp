/*
 * Lets the user choose the port type, the COM port and the baud rate, and applies the choice
 * through a model that compares, stores and then reopens the link. The boxes are filled once from
 * the model's loaded selection, and afterwards positions in the boxes, not texts, travel back to
 * the model. The model's modified mark decides whether closing the window asks to apply first, so
 * the paths that settle or drop the changes clear it. Apply leaves the tool only on success;
 * otherwise the window stays open with a message.
 */
#include "ui/CPortSettingsDlg.h"

#include <QEvent>

#include "CoreCode/ErrorText.h"
#include "CoreCode/HOST_CardPort.h"
#include "CoreCode/MainControl.h"
#include "logging/Logger.h"
#include "logging/SafeFormat.h"
#include "logging/TextIds.h"
#include "logging/TextTable.h"
#include "ui/AccessibleNames.h"
#include "ui/CToolApp.h"
#include "ui/MessageBoxes.h"
#include "ui/TerminalSequence.h"
#include "ui/ToolWindowSupport.h"
#include "ui/UiText.h"
#include "ui_CPortSettingsDlg.h"

namespace pst {
namespace {

enum Text : int64_t {
    kTextAskApply = text_id::PORTSET_ASK_APPLY,
    kTextReconnectFailed = text_id::PORTSET_RECONNECT_FAILED,
    kTextNotSaved = text_id::PORTSET_NOT_SAVED,
    kCaptionError = text_id::CAPTION_ERROR,
    kCaptionInformation = text_id::CAPTION_INFORMATION,
};

// Called once, while the window is being built: a port plugged in later doesn't appear in the box
// until the window is opened anew.
std::vector<std::string> PresentPorts() {
    std::vector<std::string> ports;
    ListOtherComPorts(ports);
    return ports;
}

// The size is a template parameter because the name arrays of the model may differ in length.
template <size_t N>
QStringList Names(const std::array<const char*, N>& names) {
    QStringList list;
    for (const char* name : names) list << QString::fromLatin1(name);
    return list;
}

// Reopens the link while the window keeps repainting.
bool Reconnect() {
    MainControl* control = GetMainControl();
    // Without a main control there is no link to reopen, which counts as a failed reconnect.
    if (!control) return false;
    bool reopened = false;
    // The lambda writes to a local by reference, so this relies on RunBesideGuiThread returning
    // only after the work is done.
    RunBesideGuiThread(*control, [control, &reopened] { reopened = control->RequestReconnect(); });
    return reopened;
}

// Text 26002, and what the link said when it could not open the port.
std::string ReconnectFailure() {
    std::string text = TextTable::Instance().Text(kTextReconnectFailed);
    MainControl* control = GetMainControl();
    // With no main control or no recorded error there is nothing to add, and the general text
    // stands alone. Otherwise the error's own text follows after a blank line, and advice on the
    // device path that was tried, if there is any, on the next line.
    const int code = control ? control->GetLastError() : 0;
    if (code == 0) return text;
    Logger::Instance().LogCode(code);
    text += "\n\n" + ErrorText(code);
    const std::string advice = PortOpenAdvice(code, control->Port().TriedDevicePath());
    if (!advice.empty()) text += "\n" + advice;
    return text;
}

}  // namespace

// The model gets the present ports along with the configuration, so the loaded COM position refers
// to the same list that fills the box.
CPortSettingsDlg::CPortSettingsDlg(const std::string& configPath, QWidget* parent)
    : ToolWindow(parent), m_ui(new Ui::CPortSettingsDlg), m_model(configPath, PresentPorts()) {
    m_ui->setupUi(this);
    NameFieldsByTheirLabels(*this);
    QStringList ports;
    for (const std::string& port : m_model.Ports()) ports << Q(port);
    const PortSelection& loaded = m_model.Loaded();
    Fill(m_ui->portType, Names(PortSettingsModel::kPortTypeNames), loaded.portType);
    Fill(m_ui->comPort, ports, loaded.comPosition);
    Fill(m_ui->baudRate, Names(PortSettingsModel::kBaudRateNames), loaded.baudPosition);
    // Called by hand because the signal is connected further down: filling the boxes must not set
    // off handlers, yet the serial boxes have to match the loaded port type from the start. The
    // size is fixed after this, once the boxes have their entries.
    UpdateSerialBoxes();
    FixToolWindowSize(*this);

    for (QComboBox* box : {m_ui->portType, m_ui->comPort, m_ui->baudRate})
        box->installEventFilter(this);
    connect(m_ui->portType, &QComboBox::currentIndexChanged, this,
            &CPortSettingsDlg::UpdateSerialBoxes);
    connect(m_ui->apply, &QPushButton::clicked, this, &CPortSettingsDlg::OnApply);
    connect(m_ui->cancel, &QPushButton::clicked, this, &CPortSettingsDlg::OnCancel);
}

CPortSettingsDlg::~CPortSettingsDlg() = default;

void CPortSettingsDlg::Fill(QComboBox* box, const QStringList& items, int selected) {
    box->addItems(items);
    // A position that does not exist leaves the box without a selection.
    box->setCurrentIndex(selected >= 0 && selected < box->count() ? selected : -1);
}

// A box without a selection gives -1, which goes to the model as it is. The serial boxes are read
// even while disabled.
PortSelection CPortSettingsDlg::Selection() const {
    return {m_ui->portType->currentIndex(), m_ui->comPort->currentIndex(),
            m_ui->baudRate->currentIndex()};
}

void CPortSettingsDlg::UpdateSerialBoxes() {
    // Disabling a box doesn't clear it, so switching the port type back and forth keeps the chosen
    // port and baud rate.
    const bool serial = PortSettingsModel::SerialBoxesEnabled(m_ui->portType->currentIndex());
    m_ui->comPort->setEnabled(serial);
    m_ui->baudRate->setEnabled(serial);
}

bool CPortSettingsDlg::eventFilter(QObject* watched, QEvent* event) {
    // The model learns of a choice when its box loses the focus, ahead of any Apply. The event is
    // only observed and goes on to the box as usual.
    if (event->type() == QEvent::FocusOut) {
        if (watched == m_ui->portType)
            m_model.BoxLeft(PortSettingsModel::kPortTypeBox, m_ui->portType->currentIndex());
        else if (watched == m_ui->comPort)
            m_model.BoxLeft(PortSettingsModel::kComBox, m_ui->comPort->currentIndex());
        else if (watched == m_ui->baudRate)
            m_model.BoxLeft(PortSettingsModel::kBaudBox, m_ui->baudRate->currentIndex());
    }
    return ToolWindow::eventFilter(watched, event);
}

bool CPortSettingsDlg::PortApply() {
    // The model is given the reconnect function and calls it as part of applying; the result tells
    // how far it got.
    switch (m_model.Apply(Selection(), Reconnect)) {
        case PortSettingsModel::ApplyResult::kUnchanged:
            m_model.ClearModified();
            return true;
        case PortSettingsModel::ApplyResult::kReconnected:
            m_model.ClearModified();
            // Other parts of the application are told only when the link is open with the new
            // settings, not when the reopening failed.
            if (CToolApp* app = CToolApp::Instance()) app->PortSettingsChanged();
            return true;
        case PortSettingsModel::ApplyResult::kReconnectFailed:
            // Stored all the same: nothing is left to apply.
            m_model.ClearModified();
            ShowGivenTextMessage(this, ReconnectFailure(), kCaptionError, kMbIconError);
            return false;
        case PortSettingsModel::ApplyResult::kNotSaved: {
            // Still changed, so leaving the window offers the choice again.
            const std::string text =
                SafeFormat(TextTable::Instance().Text(kTextNotSaved), {m_model.Problem()});
            Logger::Instance().LogText(text);
            ShowGivenTextMessage(this, text, kCaptionError, kMbIconError);
            return false;
        }
    }
    // The cases above all return, so this is reached only by a value outside the enumeration.
    return false;
}

void CPortSettingsDlg::OnApply() {
    // After a failed reconnect the settings are stored, but the window stays so that another port
    // can be tried.
    if (PortApply()) SelectNoToolLater(this);
}

void CPortSettingsDlg::OnCancel() {
    // Has to come before the tool is deselected: with the mark still set, CanClose would ask
    // whether to apply the very changes that were just cancelled.
    m_model.ClearModified();
    SelectNoToolLater(this);
}

bool CPortSettingsDlg::CanClose() {
    // The question appears only if something was modified. Closing goes on after either answer.
    if (m_model.IsModified() && ShowTextMessage(this, kTextAskApply, kCaptionInformation,
                                                kMbYesNo | kMbIconQuestion) == kIdYes) {
        PortApply();
    }
    return true;
}

}  // namespace pst

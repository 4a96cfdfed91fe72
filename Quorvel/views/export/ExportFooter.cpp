#include "views/export/ExportFooter.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>

#include "model/ExportProgress.h"
#include "views/shared/Style.h"

namespace quorvel::app {

namespace {

// A large control: taller than an ordinary push button.
constexpr int kButtonHeight = 34;
// The bar counts in thousandths of the stage.
constexpr int kBarSteps = 1000;
constexpr int kBarHeight = 6;

}  // namespace

ExportFooter::ExportFooter(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      button_(new QPushButton(this)),
      spinner_(new Spinner(Spinner::Size::small)),
      buttonLabel_(new QLabel),
      progress_(new QWidget(this)),
      stage_(new QLabel),
      bar_(new QProgressBar) {
  button_->setObjectName(QStringLiteral("exportButton"));
  button_->setMinimumHeight(kButtonHeight);
  button_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  spinner_->setObjectName(QStringLiteral("exportSpinner"));
  buttonLabel_->setObjectName(QStringLiteral("exportButtonLabel"));
  buttonLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
  QFont labelFont = buttonLabel_->font();
  labelFont.setWeight(QFont::DemiBold);
  buttonLabel_->setFont(labelFont);

  // The label is a row inside the button, so that the spinner sits left of the text.
  auto* label = new QHBoxLayout(button_);
  label->setContentsMargins(10, 0, 10, 0);
  label->setSpacing(6);
  label->addStretch(1);
  label->addWidget(spinner_);
  label->addWidget(buttonLabel_);
  label->addStretch(1);

  progress_->setObjectName(QStringLiteral("exportProgress"));
  stage_->setObjectName(QStringLiteral("exportStage"));
  stage_->setFont(style::captionFont(stage_->font()));
  bar_->setObjectName(QStringLiteral("exportStageBar"));
  bar_->setRange(0, kBarSteps);
  bar_->setTextVisible(false);
  bar_->setFixedHeight(kBarHeight);
  auto* progress = new QVBoxLayout(progress_);
  progress->setContentsMargins(0, 0, 0, 0);
  progress->setSpacing(4);
  progress->addWidget(stage_);
  progress->addWidget(bar_);

  auto* captionNote = style::note(QStringLiteral("exportNote"), style::secondaryColor(palette()), this);
  captionNote->setText(QStringLiteral(
      "Saves a folder with the PDF, a spreadsheet index, the original attachments and a verification file."));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  layout->addWidget(button_);
  layout->addWidget(progress_);
  layout->addWidget(captionNote);

  connect(button_, &QPushButton::clicked, &model_, &AppModel::exportConversation);
  connect(&model_, &AppModel::selectedMessagesChanged, this, &ExportFooter::refresh);
  connect(&model_, &AppModel::isExportingChanged, this, &ExportFooter::refresh);
  connect(&model_, &AppModel::isLoadingMessagesChanged, this, &ExportFooter::refresh);
  connect(&model_, &AppModel::exportProgressChanged, this, &ExportFooter::showProgress);
  applyButtonLook();
  refresh();
  showProgress();
}

void ExportFooter::showProgress() {
  const std::optional<ExportBundle::WriteProgress>& progress = model_.exportProgress();
  progress_->setVisible(progress.has_value());
  if (!progress) return;
  stage_->setText(exportStageText(*progress));
  bar_->setValue(static_cast<int>(exportStageFraction(*progress) * kBarSteps));
}

void ExportFooter::refresh() {
  buttonLabel_->setText(QStringLiteral("Export ") + QLocale().toString(model_.exportedMessageCount()) +
                        QStringLiteral(" Messages\u2026"));
  spinner_->setVisible(model_.isExporting());
  // While the messages are loaded again the count on the button is not yet the
  // one an export would write.
  button_->setEnabled(!model_.selectedMessages().empty() && !model_.isExporting() && !model_.isLoadingMessages());
}

void ExportFooter::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) {
    applyButtonLook();
    refresh();
  }
}

// The prominent style: filled with the accent colour, its text in the colour
// drawn on the accent; dimmed while it cannot be pressed. The label's colour
// is part of the style sheet, which would otherwise override its palette.
void ExportFooter::applyButtonLook() {
  const QPalette& colours = palette();
  const QColor accent = style::accentColor(colours);
  const QColor text = colours.color(QPalette::HighlightedText);
  QColor dimmedText = text;
  dimmedText.setAlphaF(0.75);
  QColor disabledFill = accent;
  disabledFill.setAlphaF(0.45);
  // The focus ring is in the window's text colour, which stands out against
  // both the accent fill and the window around the button.
  const QColor ring = colours.color(QPalette::WindowText);
  button_->setStyleSheet(QStringLiteral("QPushButton#exportButton { background-color: %1; border: none; "
                                        "border-radius: 6px; }"
                                        "QPushButton#exportButton:focus { border: 2px solid %6; }"
                                        "QPushButton#exportButton:pressed { background-color: %2; }"
                                        "QPushButton#exportButton:disabled { background-color: %3; }"
                                        "QLabel#exportButtonLabel { color: %4; }"
                                        "QLabel#exportButtonLabel:disabled { color: %5; }")
                             .arg(accent.name(QColor::HexArgb), accent.darker(115).name(QColor::HexArgb),
                                  disabledFill.name(QColor::HexArgb), text.name(QColor::HexArgb),
                                  dimmedText.name(QColor::HexArgb), ring.name(QColor::HexArgb)));
  QPalette spinnerColours = spinner_->palette();
  spinnerColours.setColor(QPalette::WindowText, text);
  spinner_->setPalette(spinnerColours);
}

}  // namespace quorvel::app

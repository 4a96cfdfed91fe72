/*
 * Builds the four setting groups into a scrolling column with the export footer pinned below, and
 * wires every control to the model in both directions. User edits go into the model through
 * setSetting; showSettings and the model's count signals refill the controls, and signal blockers
 * or user-only signals (textEdited, activated) keep a refill from writing back. The Messages group
 * is a grid whose date rows and two notes are hidden row by row. Dates move between the model's
 * Instant seconds and local QDateTime through kReferenceDateUnixOffset.
 */
#include "views/settings/ExportSettingsView.h"

#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QLocale>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "platform/Wording.h"
#include "views/settings/SettingsBinding.h"
#include "views/shared/ElidedLabel.h"
#include "views/shared/Style.h"

namespace quorvel::app {

namespace {

// Adds the reference offset to turn the model's seconds into Unix seconds, then scales to
// milliseconds and truncates toward zero; the result is in local time, so the day shown depends on
// the machine's zone.
QDateTime localDateTime(Instant instant) {
  return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>((instant + kReferenceDateUnixOffset) * 1000.0));
}

// The instant of `day` at the time of day that `instant` has, so that picking a
// day keeps the rest of the value.
Instant withDay(Instant instant, QDate day) {
  // Example: an instant at 14:30 local time on 3 May, with 9 June picked, gives the instant of
  // 14:30 local time on 9 June; any fraction below a millisecond is lost in the round trip.
  QDateTime moved = localDateTime(instant);
  moved.setDate(day);
  return static_cast<double>(moved.toMSecsSinceEpoch()) / 1000.0 - kReferenceDateUnixOffset;
}

// setLayout makes the box the parent of every widget in the layout; the box itself has no parent
// until it is added to the column.
QGroupBox* group(const QString& title, const QString& objectName, QLayout* rows) {
  auto* box = new QGroupBox(title);
  box->setObjectName(objectName);
  box->setLayout(rows);
  return box;
}

QGroupBox* group(const QString& title, const QString& objectName, QFormLayout* form) {
  // Fields grow to the column's width, and only rows too long for one line put the field under its
  // label.
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  form->setRowWrapPolicy(QFormLayout::WrapLongRows);
  form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  return group(title, objectName, static_cast<QLayout*>(form));
}

// Shows or hides every widget in the row of `widget`; a row with nothing shown
// takes no room.
void setRowShown(QGridLayout* rows, QWidget* widget, bool shown) {
  // Every column of the widget's row is visited; a spanning widget is the one item at both
  // columns, and making it visible twice changes nothing more.
  int row = 0;
  int column = 0;
  int rowSpan = 0;
  int columnSpan = 0;
  rows->getItemPosition(rows->indexOf(widget), &row, &column, &rowSpan, &columnSpan);
  for (int k = 0; k < rows->columnCount(); ++k) {
    if (QLayoutItem* item = rows->itemAtPosition(row, k); item && item->widget()) item->widget()->setVisible(shown);
  }
}

QLabel* valueLabel(const QString& objectName) {
  auto* label = new QLabel;
  label->setObjectName(objectName);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

// The split sizes offered, in bytes (1 MB = 1,000,000 bytes, so that a part is
// within a court's limit whichever megabyte it means); 0 stands for "Never".
constexpr std::int64_t kMegabyte = 1'000'000;
// Each value is the byte threshold stored in maxPDFBytes when chosen; the menu lists "Never"
// first, then these in this order.
constexpr std::int64_t kSplitSizes[] = {10 * kMegabyte, 25 * kMegabyte, 35 * kMegabyte, 50 * kMegabyte,
                                        100 * kMegabyte};

QString splitChoiceText(std::int64_t bytes) {
  // With 12 significant digits the megabytes print without exponent or trailing zeros: 25,000,000
  // bytes gives "Over 25 MB", 12,500,000 gives "Over 12.5 MB" with the locale's decimal mark.
  return QStringLiteral("Over ") + QLocale().toString(static_cast<double>(bytes) / kMegabyte, 'g', 12) +
         QStringLiteral(" MB");
}

QDateEdit* datePicker(const QString& objectName) {
  auto* picker = new QDateEdit;
  picker->setObjectName(objectName);
  picker->setCalendarPopup(true);
  // The picker shows dates in the locale's short format and opens a calendar to pick from.
  picker->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
  return picker;
}

}  // namespace

ExportSettingsView::ExportSettingsView(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), scroll_(new QScrollArea(this)), footer_(new ExportFooter(model)) {
  setObjectName(QStringLiteral("exportSettingsView"));
  // The column keeps this width whatever the window's size.
  setFixedWidth(fixedWidth);

  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("exportSettingsForm"));
  auto* form = new QVBoxLayout(content);
  form->setContentsMargins(14, 14, 14, 14);
  form->setSpacing(14);
  form->addWidget(makeMessagesGroup());
  form->addWidget(makeLabelsGroup());
  form->addWidget(makePageNumbersGroup());
  form->addWidget(makeLayoutGroup());
  form->addStretch(1);

  scroll_->setObjectName(QStringLiteral("exportSettingsScroll"));
  scroll_->setWidget(content);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  auto* footerArea = new QWidget(this);
  auto* footerLayout = new QVBoxLayout(footerArea);
  footerLayout->setContentsMargins(14, 14, 14, 14);
  // The footer is made without a parent and takes the footer area as parent here; being outside
  // the scroll area, it stays in view while the form scrolls.
  footerLayout->addWidget(footer_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(scroll_, 1);
  layout->addWidget(style::divider(Qt::Horizontal, this));
  layout->addWidget(footerArea);

  // The count signals fire only on change, so the first counts are shown here; makeMessagesGroup
  // has already made the grid and labels this writes to.
  showCounts();
}

// A grid rather than a form: QFormLayout (Qt 6.4) loses the height of a row
// shown again after another row was hidden meanwhile, and lets the rows below
// run into each other.
QWidget* ExportSettingsView::makeMessagesGroup() {
  // Column 1 takes all spare width, so fields and values sit in a right-hand column while labels
  // keep their natural width in column 0.
  messagesRows_ = new QGridLayout;
  messagesRows_->setColumnStretch(1, 1);
  SwitchRow* limitRow = boundSwitchRow(model_, &ExportSettings::limitDates, QStringLiteral("Only include a date range"),
                                       QStringLiteral("limitDatesSwitch"));
  from_ = datePicker(QStringLiteral("fromPicker"));
  to_ = datePicker(QStringLiteral("toPicker"));
  selectedCount_ = valueLabel(QStringLiteral("selectedCount"));
  skippedNote_ = style::note(QStringLiteral("skippedRowsNote"), style::secondaryColor(palette()));
  attachmentCount_ = valueLabel(QStringLiteral("attachmentCount"));
  unavailableNote_ = style::note(QStringLiteral("unavailableAttachmentsNote"), style::orangeColor(palette()));
  auto* photosNote = style::note(QStringLiteral("photosNote"), style::secondaryColor(palette()));
  photosNote->setText(QStringLiteral(
      "Photos can appear in the PDF, and each video as a placeholder with its file name. Available original "
      "photos, videos and documents are copied to the export folder\u2019s attachments subfolder with a full "
      "export."));

  // Labels on the left, as the forms of the other groups have them.
  int rows = 0;
  // rows is the next free grid row; each helper fills it and advances it, so rows appear in call
  // order and a new row goes in by adding a call in its place.
  const auto addRow = [this, &rows](const QString& label, QWidget* field) {
    messagesRows_->addWidget(new QLabel(label), rows, 0, Qt::AlignLeft | Qt::AlignVCenter);
    messagesRows_->addWidget(field, rows++, 1);
  };
  // Switches and notes span both columns so their text has the group's full width.
  const auto addSpanningRow = [this, &rows](QWidget* widget) { messagesRows_->addWidget(widget, rows++, 0, 1, 2); };
  addSpanningRow(limitRow);
  addRow(QStringLiteral("From"), from_);
  addRow(QStringLiteral("To"), to_);
  addSpanningRow(boundSwitchRow(model_, &ExportSettings::includeRecentlyDeleted,
                                QStringLiteral("Include recently deleted messages"),
                                QStringLiteral("includeDeletedSwitch")));
  addRow(QStringLiteral("Selected"), selectedCount_);
  addSpanningRow(skippedNote_);
  addRow(QStringLiteral("Attachment records"), attachmentCount_);
  addSpanningRow(unavailableNote_);
  addSpanningRow(photosNote);
  QGroupBox* box = group(QStringLiteral("Messages"), QStringLiteral("messagesGroup"), messagesRows_);

  // Picking a day keeps the stored time of day; the refills in showRange run with signals blocked,
  // so they never arrive here.
  connect(from_, &QDateEdit::dateChanged, this, [this](QDate day) {
    model_.setSetting(&ExportSettings::rangeStart, withDay(model_.settings().rangeStart, day));
  });
  connect(to_, &QDateEdit::dateChanged, this, [this](QDate day) {
    model_.setSetting(&ExportSettings::rangeEnd, withDay(model_.settings().rangeEnd, day));
  });
  // Runs showRange at once; this must follow group(), because making visible a widget that has no
  // parent yet would open it as a window of its own.
  showSettings(model_, this, [this] { showRange(); });
  // Each of these signals changes something showCounts prints, and it rewrites all the values and
  // both notes each time.
  connect(&model_, &AppModel::selectedMessagesChanged, this, &ExportSettingsView::showCounts);
  connect(&model_, &AppModel::skippedRowsChanged, this, &ExportSettingsView::showCounts);
  connect(&model_, &AppModel::selectedAttachmentCountChanged, this, &ExportSettingsView::showCounts);
  connect(&model_, &AppModel::unavailableAttachmentCountChanged, this, &ExportSettingsView::showCounts);
  connect(&model_, &AppModel::isLoadingMessagesChanged, this, &ExportSettingsView::showCounts);
  return box;
}

QWidget* ExportSettingsView::makeLabelsGroup() {
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Case name"),
               boundTextField(model_, &ExportSettings::caseTitle, QStringLiteral("caseTitleField"),
                              QStringLiteral("e.g. Smith v. Smith, No. 24-FL-0012")));
  form->addRow(QStringLiteral("Exhibit"),
               boundTextField(model_, &ExportSettings::exhibitLabel, QStringLiteral("exhibitField"),
                              QStringLiteral("e.g. Exhibit A")));
  form->addRow(QStringLiteral("Your name"),
               boundTextField(model_, &ExportSettings::ownerName, QStringLiteral("ownerNameField")));
  form->addRow(QStringLiteral("Your number or Apple ID"),
               boundTextField(model_, &ExportSettings::ownerIdentifier, QStringLiteral("ownerIdentifierField")));
  // Each label above its field, so that the fields take the column's whole
  // width and a placeholder or an address reads to its end.
  QGroupBox* box = group(QStringLiteral("Labels"), QStringLiteral("labelsGroup"), form);
  // Set after group(), which sets WrapLongRows on the form; in the other order the labels would
  // stay beside their fields whenever a row fits.
  form->setRowWrapPolicy(QFormLayout::WrapAllRows);
  return box;
}

QWidget* ExportSettingsView::makePageNumbersGroup() {
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Prefix"),
               boundTextField(model_, &ExportSettings::batesPrefix, QStringLiteral("batesPrefixField")));
  batesStart_ = new QLineEdit;
  batesStart_->setObjectName(QStringLiteral("batesStartField"));
  form->addRow(QStringLiteral("First number"), batesStart_);
  firstPage_ = new ElidedLabel;
  firstPage_->setObjectName(QStringLiteral("firstPageValue"));
  firstPage_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  form->addRow(QStringLiteral("First page"), firstPage_);

  // Only text that reads as a whole number in the user's locale reaches the
  // model; anything else leaves the number as it was.
  connect(batesStart_, &QLineEdit::textEdited, this, [this](const QString& text) {
    // Example: " 007 " is trimmed, parses as 7 and is stored, while "12a" or an empty field fails
    // and the model keeps its number until the field is left.
    bool ok = false;
    const qlonglong value = QLocale().toLongLong(text.trimmed(), &ok);
    if (ok) model_.setSetting(&ExportSettings::batesStart, value);
  });
  // When the field is left, it shows the number the model holds.
  connect(batesStart_, &QLineEdit::editingFinished, this,
          [this] { batesStart_->setText(QLocale().toString(static_cast<qlonglong>(model_.settings().batesStart))); });
  // The first number changes the first page's value, so both are refreshed from the same settings
  // change.
  showSettings(model_, this, [this] {
    showBatesStart();
    showFirstPage();
  });
  return group(QStringLiteral("Page numbers"), QStringLiteral("pageNumbersGroup"), form);
}

QWidget* ExportSettingsView::makeLayoutGroup() {
  auto* form = new QFormLayout;
  auto* timeZone = new QComboBox;
  timeZone->setObjectName(QStringLiteral("timeZoneMenu"));
  for (const std::string& identifier : AppModel::commonTimeZones()) {
    const QString id = QString::fromStdString(identifier);
    // The menu shows the identifier with spaces for underscores ("America/New_York" as
    // "America/New York") and keeps the identifier itself as item data for storing and lookup.
    timeZone->addItem(QString(id).replace(u'_', u' '), id);
  }
  auto* paper = new QComboBox;
  paper->setObjectName(QStringLiteral("paperMenu"));
  // Item data is the paper size's raw value, the same string that paperSize parses back and that
  // the refill looks up.
  paper->addItem(QStringLiteral("US Letter"), QString::fromLatin1(rawValue(ExportOptions::PaperSize::letter)));
  paper->addItem(QStringLiteral("A4"), QString::fromLatin1(rawValue(ExportOptions::PaperSize::a4)));
  auto* split = new QComboBox;
  split->setObjectName(QStringLiteral("splitPDFMenu"));
  split->addItem(QStringLiteral("Never"), QVariant::fromValue<qlonglong>(0));
  for (std::int64_t bytes : kSplitSizes) split->addItem(splitChoiceText(bytes), QVariant::fromValue<qlonglong>(bytes));
  form->addRow(QStringLiteral("Time zone"), timeZone);
  form->addRow(QStringLiteral("Paper"), paper);
  form->addRow(QStringLiteral("Split the PDF"), split);
  form->addRow(boundSwitchRow(model_, &ExportSettings::includeImages,
                              QStringLiteral("Show photos and video placeholders in the PDF"),
                              QStringLiteral("includeImagesSwitch")));
  form->addRow(boundSwitchRow(model_, &ExportSettings::showReceipts,
                              QStringLiteral("Show when messages were delivered and read"),
                              QStringLiteral("receiptsSwitch")));
  form->addRow(boundSwitchRow(model_, &ExportSettings::archivalPDF, QStringLiteral("Archival PDF (PDF/A-2b)"),
                              QStringLiteral("archivalPDFSwitch")));
  form->addRow(boundSwitchRow(model_, &ExportSettings::writeDeclaration,
                              QStringLiteral("Write a declaration ready to sign"),
                              QStringLiteral("writeDeclarationSwitch")));
  form->addRow(boundSwitchRow(model_, &ExportSettings::writeRSMF,
                              QStringLiteral("Also write an RSMF file for review platforms"),
                              QStringLiteral("writeRSMFSwitch")));

  // activated fires only on the user's choice, not on setCurrentIndex, so the refills below never
  // write back into the model.
  connect(timeZone, &QComboBox::activated, this, [this, timeZone](int index) {
    model_.setSetting(&ExportSettings::timeZoneID, timeZone->itemData(index).toString().toStdString());
  });
  showSettings(model_, timeZone, [this, timeZone] {
    // An identifier missing from the list gives index -1, which leaves the menu with no choice
    // shown.
    timeZone->setCurrentIndex(timeZone->findData(QString::fromStdString(model_.settings().timeZoneID)));
  });
  connect(paper, &QComboBox::activated, this, [this, paper](int index) {
    // A raw value that paperSize does not recognise gives nothing, and the setting is left as it
    // was.
    if (auto size = paperSize(paper->itemData(index).toString().toStdString())) {
      model_.setSetting(&ExportSettings::paperSize, *size);
    }
  });
  showSettings(model_, paper, [this, paper] {
    paper->setCurrentIndex(paper->findData(QString::fromLatin1(rawValue(model_.settings().paperSize))));
  });
  connect(split, &QComboBox::activated, this, [this, split](int index) {
    const qlonglong bytes = split->itemData(index).toLongLong();
    // The "Never" item's 0 is stored as no limit rather than as a limit of zero bytes.
    model_.setSetting(&ExportSettings::maxPDFBytes, bytes > 0 ? std::optional<std::int64_t>(bytes) : std::nullopt);
  });
  // A size the menu does not offer (set elsewhere) is shown as a choice of its
  // own rather than as a wrong one.
  showSettings(model_, split, [this, split] {
    // No limit reads as 0 and selects "Never"; a size the menu lacks, such as 20,000,000 bytes, is
    // appended as "Over 20 MB" and chosen. The appended item stays, so a later refill finds it
    // instead of adding it again.
    const qlonglong bytes = model_.settings().maxPDFBytes.value_or(0);
    int index = split->findData(QVariant::fromValue(bytes));
    if (index < 0) {
      split->addItem(splitChoiceText(bytes), QVariant::fromValue(bytes));
      index = split->count() - 1;
    }
    split->setCurrentIndex(index);
  });
  return group(QStringLiteral("Layout"), QStringLiteral("layoutGroup"), form);
}

void ExportSettingsView::showRange() {
  const ExportSettings& settings = model_.settings();
  // With limitDates off both date rows are hidden, yet the pickers still get the stored dates, so
  // switching it on shows them at once.
  setRowShown(messagesRows_, from_, settings.limitDates);
  setRowShown(messagesRows_, to_, settings.limitDates);
  const QDate start = localDateTime(settings.rangeStart).date();
  const QDate end = localDateTime(settings.rangeEnd).date();
  // Showing the model's values writes nothing back. "To" offers no day before
  // "From"; when the model already holds an earlier one (From was moved past
  // it), that day stays the lowest choice so the picker never shows a value
  // the model does not hold.
  const QSignalBlocker blockFrom(from_);
  const QSignalBlocker blockTo(to_);
  from_->setDate(start);
  // Example: with From on 10 March and To on 5 March in the model, the minimum becomes 5 March and
  // To still shows 5 March; otherwise the minimum is From's day.
  to_->setMinimumDate(std::min(start, end));
  to_->setDate(end);
}

// Rewrites every count and both notes from the model; a note's row is hidden while its count is
// below 1, so a note never reads zero.
void ExportSettingsView::showCounts() {
  const QLocale locale;
  // The count on show would belong to the range before.
  selectedCount_->setText(model_.isLoadingMessages()
                              ? QStringLiteral("Counting messages\u2026")
                              : QString::number(model_.selectedMessages().size()) + QStringLiteral(" messages"));
  attachmentCount_->setText(QString::number(model_.selectedAttachmentCount()));
  const int skipped = model_.skippedRows();
  skippedNote_->setText(locale.toString(skipped) +
                        QStringLiteral(" database row(s) are not represented in the transcript: no decoded text or "
                                       "linked attachment, an unreadable date, or an unsupported system notice."));
  setRowShown(messagesRows_, skippedNote_, skipped >= 1);
  const int unavailable = model_.unavailableAttachmentCount();
  unavailableNote_->setText(locale.toString(unavailable) + QString::fromUtf8(wording::kUnavailableAttachmentsAdvice));
  setRowShown(messagesRows_, unavailableNote_, unavailable >= 1);
}

// Example: the field holds "007" while the model holds 7, so it is left alone and the typing keeps
// its cursor; after a change made elsewhere, say to 100, the field is rewritten as "100".
void ExportSettingsView::showBatesStart() {
  bool ok = false;
  const qlonglong shown = QLocale().toLongLong(batesStart_->text().trimmed(), &ok);
  // The field keeps what is being typed while it already reads as the number.
  if (!ok || shown != model_.settings().batesStart) {
    batesStart_->setText(QLocale().toString(static_cast<qlonglong>(model_.settings().batesStart)));
  }
}

void ExportSettingsView::showFirstPage() {
  // Page index 0 of the model's export options, recomputed on every settings change.
  firstPage_->setValue(QString::fromStdString(model_.options().batesNumber(0)));
}

}  // namespace quorvel::app

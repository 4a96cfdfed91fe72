/*
 * Builds the export settings panel: four form groups in a scroll area, then a divider, then the
 * export footer, which stays outside the scrolling part. Each control is wired both ways. A user
 * edit calls an AppModel setter, and the model's change signal calls a show method or lambda that
 * writes the model's value back into the control. The make-group methods must run before the show
 * methods, because the show methods dereference member widgets that start as null.
 * SettingsReactions, created with the view, listens to the same model signals on its own to reload
 * messages or redraw the preview.
 */
#include "views/ExportSettingsView.h"

#include <QDateTime>
#include <QGroupBox>
#include <QLocale>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "platform/Wording.h"
#include "views/Style.h"

namespace quorvel::app {

namespace {

// Adding kReferenceDateUnixOffset turns the Instant's seconds into Unix seconds, and multiplying
// by 1000 gives the milliseconds QDateTime expects. The cast drops any fraction below a
// millisecond, and the result is in local time.
QDateTime localDateTime(Instant instant) {
  return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>((instant + kReferenceDateUnixOffset) * 1000.0));
}

// The instant of `day` at the time of day that `instant` has, so that picking a
// day keeps the rest of the value.
Instant withDay(Instant instant, QDate day) {
  QDateTime moved = localDateTime(instant);
  moved.setDate(day);
  // Inverts localDateTime: milliseconds become seconds again, and the offset is taken back off.
  // For example, 14:30 on 3 March moved to the day 10 March gives the Instant of 14:30 on 10
  // March.
  return static_cast<double>(moved.toMSecsSinceEpoch()) / 1000.0 - kReferenceDateUnixOffset;
}

// Gives every group the same form policies before the box takes over the layout through setLayout.
// WrapLongRows puts a label above its field when the row does not fit, which the panel's fixed
// width often forces.
QGroupBox* group(const QString& title, const QString& objectName, QFormLayout* form) {
  auto* box = new QGroupBox(title);
  box->setObjectName(objectName);
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  form->setRowWrapPolicy(QFormLayout::WrapLongRows);
  form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  box->setLayout(form);
  return box;
}

// A read-only value, right-aligned against its label and selectable so the user can copy a count.
QLabel* valueLabel(const QString& objectName) {
  auto* label = new QLabel;
  label->setObjectName(objectName);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

// The display format comes from the user's locale, so the picker shows dates the same way the rest
// of the system does.
QDateEdit* datePicker(const QString& objectName) {
  auto* picker = new QDateEdit;
  picker->setObjectName(objectName);
  picker->setCalendarPopup(true);
  picker->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
  return picker;
}

}  // namespace

// reactions_ is parented to this view. footer_ is created without a parent and is reparented when
// it is added to footerLayout below.
ExportSettingsView::ExportSettingsView(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), reactions_(new SettingsReactions(model, this)), scroll_(new QScrollArea(this)),
      footer_(new ExportFooter(model)) {
  setObjectName(QStringLiteral("exportSettingsView"));
  // The panel keeps the same width whatever the window size; only its height follows the window.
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
  // The stretch keeps the groups at the top when they are shorter than the visible area.
  form->addStretch(1);

  scroll_->setObjectName(QStringLiteral("exportSettingsScroll"));
  scroll_->setWidget(content);
  // Resizable content takes the viewport's width. With the horizontal scroll bar off, long rows
  // wrap instead of scrolling sideways.
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  auto* footerArea = new QWidget(this);
  auto* footerLayout = new QVBoxLayout(footerArea);
  footerLayout->setContentsMargins(14, 14, 14, 14);
  footerLayout->addWidget(footer_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Stretch 1 gives all spare height to the scroll area, so the footer stays at its natural height
  // at the bottom.
  layout->addWidget(scroll_, 1);
  layout->addWidget(style::divider(Qt::Horizontal, this));
  layout->addWidget(footerArea);

  // The first fill of the controls that are not filled inside their make-group method; after this,
  // only model signals refresh them.
  showRange();
  showCounts();
  showBatesStart();
  showFirstPage();
}

// The widgets go into members because showRange and showCounts update them later. messagesForm_ is
// kept because setRowVisible finds a row by its field widget.
QWidget* ExportSettingsView::makeMessagesGroup() {
  messagesForm_ = new QFormLayout;
  limitDates_ = new QCheckBox(QStringLiteral("Only include a date range"));
  limitDates_->setObjectName(QStringLiteral("limitDatesSwitch"));
  from_ = datePicker(QStringLiteral("fromPicker"));
  to_ = datePicker(QStringLiteral("toPicker"));
  selectedCount_ = valueLabel(QStringLiteral("selectedCount"));
  skippedNote_ = style::note(QStringLiteral("skippedRowsNote"), style::secondaryColor(palette()));
  attachmentCount_ = valueLabel(QStringLiteral("attachmentCount"));
  unavailableNote_ = style::note(QStringLiteral("unavailableAttachmentsNote"), style::orangeColor());
  auto* photosNote = style::note(QStringLiteral("photosNote"), style::secondaryColor(palette()));
  photosNote->setText(QStringLiteral(
      "Photos can appear in the PDF, and each video as a placeholder with its file name. Available original "
      "photos, videos and documents are copied to the export folder\u2019s attachments subfolder with a full "
      "export."));

  // A row given only a widget spans both columns, so the switch and the notes take the full width.
  messagesForm_->addRow(limitDates_);
  messagesForm_->addRow(QStringLiteral("From"), from_);
  messagesForm_->addRow(QStringLiteral("To"), to_);
  messagesForm_->addRow(QStringLiteral("Selected"), selectedCount_);
  messagesForm_->addRow(skippedNote_);
  messagesForm_->addRow(QStringLiteral("Attachment records"), attachmentCount_);
  messagesForm_->addRow(unavailableNote_);
  messagesForm_->addRow(photosNote);

  connect(limitDates_, &QCheckBox::toggled, &model_, &AppModel::setLimitDates);
  // Only the date comes from the picker; withDay keeps the time of day the model's start already
  // has. The end picker below does the same with rangeEnd.
  connect(from_, &QDateEdit::dateChanged, this,
          [this](QDate day) { model_.setRangeStart(withDay(model_.rangeStart(), day)); });
  connect(to_, &QDateEdit::dateChanged, this,
          [this](QDate day) { model_.setRangeEnd(withDay(model_.rangeEnd(), day)); });
  // Any of the three range signals re-shows both pickers and their visibility, whichever value
  // changed.
  connect(&model_, &AppModel::limitDatesChanged, this, &ExportSettingsView::showRange);
  connect(&model_, &AppModel::rangeStartChanged, this, &ExportSettingsView::showRange);
  connect(&model_, &AppModel::rangeEndChanged, this, &ExportSettingsView::showRange);
  // Any of the four count signals redraws every count and note together.
  connect(&model_, &AppModel::selectedMessagesChanged, this, &ExportSettingsView::showCounts);
  connect(&model_, &AppModel::skippedRowsChanged, this, &ExportSettingsView::showCounts);
  connect(&model_, &AppModel::selectedAttachmentCountChanged, this, &ExportSettingsView::showCounts);
  connect(&model_, &AppModel::unavailableAttachmentCountChanged, this, &ExportSettingsView::showCounts);
  return group(QStringLiteral("Messages"), QStringLiteral("messagesGroup"), messagesForm_);
}

// The getter gives the initial text and is read again on every change signal. Member-function
// pointers let one method bind any of the model's string fields.
QLineEdit* ExportSettingsView::boundField(const QString& objectName, const QString& placeholder,
                                          const QString& (AppModel::*get)() const,
                                          void (AppModel::*set)(const QString&), void (AppModel::*changed)()) {
  auto* field = new QLineEdit;
  field->setObjectName(objectName);
  field->setPlaceholderText(placeholder);
  field->setText((model_.*get)());
  // textEdited fires only on user edits, not on setText, so the refresh below never writes back
  // into the model.
  connect(field, &QLineEdit::textEdited, &model_, set);
  // Only a value that differs from the text is shown, so typing keeps its cursor.
  connect(&model_, changed, field, [this, field, get] {
    if (field->text() != (model_.*get)()) field->setText((model_.*get)());
  });
  return field;
}

QWidget* ExportSettingsView::makeLabelsGroup() {
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Case name"),
               boundField(QStringLiteral("caseTitleField"), QStringLiteral("e.g. Smith v. Smith, No. 24-FL-0012"),
                          &AppModel::caseTitle, &AppModel::setCaseTitle, &AppModel::caseTitleChanged));
  form->addRow(QStringLiteral("Exhibit"),
               boundField(QStringLiteral("exhibitField"), QStringLiteral("e.g. Exhibit A"), &AppModel::exhibitLabel,
                          &AppModel::setExhibitLabel, &AppModel::exhibitLabelChanged));
  // An empty placeholder leaves these two fields blank when they hold no text.
  form->addRow(QStringLiteral("Your name"), boundField(QStringLiteral("ownerNameField"), {}, &AppModel::ownerName,
                                                       &AppModel::setOwnerName, &AppModel::ownerNameChanged));
  form->addRow(QStringLiteral("Your number or Apple ID"),
               boundField(QStringLiteral("ownerIdentifierField"), {}, &AppModel::ownerIdentifier,
                          &AppModel::setOwnerIdentifier, &AppModel::ownerIdentifierChanged));
  return group(QStringLiteral("Labels"), QStringLiteral("labelsGroup"), form);
}

QWidget* ExportSettingsView::makePageNumbersGroup() {
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Prefix"), boundField(QStringLiteral("batesPrefixField"), {}, &AppModel::batesPrefix,
                                                    &AppModel::setBatesPrefix, &AppModel::batesPrefixChanged));
  // This field is not made with boundField because the model holds a number rather than a string.
  batesStart_ = new QLineEdit;
  batesStart_->setObjectName(QStringLiteral("batesStartField"));
  form->addRow(QStringLiteral("First number"), batesStart_);
  firstPage_ = valueLabel(QStringLiteral("firstPageValue"));
  form->addRow(QStringLiteral("First page"), firstPage_);

  // Only text that reads as a whole number in the user's locale reaches the
  // model; anything else leaves the number as it was.
  connect(batesStart_, &QLineEdit::textEdited, this, [this](const QString& text) {
    bool ok = false;
    // trimmed() lets surrounding spaces pass, so " 42 " sets 42. Text such as "4x2" or an empty
    // field leaves ok false and the model unchanged.
    const qlonglong value = QLocale().toLongLong(text.trimmed(), &ok);
    if (ok) model_.setBatesStart(value);
  });
  // When the field is left, it shows the number the model holds.
  connect(batesStart_, &QLineEdit::editingFinished, this, [this] {
    // editingFinished fires on Return or when focus leaves. For example, "0042" becomes "42", and
    // unparsable text is replaced by the model's number.
    batesStart_->setText(QLocale().toString(static_cast<qlonglong>(model_.batesStart())));
  });
  // The start number changes both the field and the first-page label; the prefix changes only the
  // label.
  connect(&model_, &AppModel::batesStartChanged, this, &ExportSettingsView::showBatesStart);
  connect(&model_, &AppModel::batesStartChanged, this, &ExportSettingsView::showFirstPage);
  connect(&model_, &AppModel::batesPrefixChanged, this, &ExportSettingsView::showFirstPage);
  return group(QStringLiteral("Page numbers"), QStringLiteral("pageNumbersGroup"), form);
}

QWidget* ExportSettingsView::makeLayoutGroup() {
  auto* form = new QFormLayout;
  auto* timeZone = new QComboBox;
  timeZone->setObjectName(QStringLiteral("timeZoneMenu"));
  for (const std::string& identifier : AppModel::commonTimeZones()) {
    const QString id = QString::fromStdString(identifier);
    // The copy is needed because replace changes its string in place: "America/New_York" is shown
    // as "America/New York", while the item data keeps the identifier that findData matches.
    timeZone->addItem(QString(id).replace(u'_', u' '), id);
  }
  auto* paper = new QComboBox;
  paper->setObjectName(QStringLiteral("paperMenu"));
  paper->addItem(QStringLiteral("US Letter"), QString::fromLatin1(rawValue(ExportOptions::PaperSize::letter)));
  paper->addItem(QStringLiteral("A4"), QString::fromLatin1(rawValue(ExportOptions::PaperSize::a4)));
  auto* includeImages = new QCheckBox(QStringLiteral("Show photos and video placeholders in the PDF"));
  includeImages->setObjectName(QStringLiteral("includeImagesSwitch"));
  form->addRow(QStringLiteral("Time zone"), timeZone);
  form->addRow(QStringLiteral("Paper"), paper);
  form->addRow(includeImages);

  // When the model's identifier is not in the list, findData gives -1 and the combo shows no item.
  auto showTimeZone = [this, timeZone] { timeZone->setCurrentIndex(timeZone->findData(model_.timeZoneID())); };
  auto showPaper = [this, paper] {
    paper->setCurrentIndex(paper->findData(QString::fromLatin1(rawValue(model_.paperSize()))));
  };
  auto showImages = [this, includeImages] { includeImages->setChecked(model_.includeImages()); };
  showTimeZone();
  showPaper();
  showImages();
  // activated fires only on a user choice, not on setCurrentIndex, so showTimeZone does not echo
  // back into the model.
  connect(timeZone, &QComboBox::activated, this,
          [this, timeZone](int index) { model_.setTimeZoneID(timeZone->itemData(index).toString()); });
  connect(paper, &QComboBox::activated, this, [this, paper](int index) {
    // An item whose raw value paperSize does not recognise leaves the model's paper size
    // untouched.
    if (auto size = paperSize(paper->itemData(index).toString().toStdString())) model_.setPaperSize(*size);
  });
  // toggled also fires when showImages changes the box, which passes back the value just read from
  // the model.
  connect(includeImages, &QCheckBox::toggled, &model_, &AppModel::setIncludeImages);
  // Each widget is the context of its own refresh, so those connections end with the widget.
  connect(&model_, &AppModel::timeZoneIDChanged, timeZone, showTimeZone);
  connect(&model_, &AppModel::paperSizeChanged, paper, showPaper);
  connect(&model_, &AppModel::includeImagesChanged, includeImages, showImages);
  return group(QStringLiteral("Layout"), QStringLiteral("layoutGroup"), form);
}

// Mirrors the switch and hides both picker rows while it is off. The pickers then show the model's
// range days in local time.
void ExportSettingsView::showRange() {
  limitDates_->setChecked(model_.limitDates());
  messagesForm_->setRowVisible(from_, model_.limitDates());
  messagesForm_->setRowVisible(to_, model_.limitDates());
  const QDate start = localDateTime(model_.rangeStart()).date();
  const QDate end = localDateTime(model_.rangeEnd()).date();
  // Showing the model's values writes nothing back. "To" offers no day before
  // "From"; when the model already holds an earlier one (From was moved past
  // it), that day stays the lowest choice so the picker never shows a value
  // the model does not hold.
  const QSignalBlocker blockFrom(from_);
  const QSignalBlocker blockTo(to_);
  from_->setDate(start);
  // For example, From 10 March with To 5 March sets the minimum to 5 March, so To can still show 5
  // March. With From 1 March and To 5 March, the minimum is 1 March.
  to_->setMinimumDate(std::min(start, end));
  to_->setDate(end);
}

void ExportSettingsView::showCounts() {
  const QLocale locale;
  // The message count is the size of the selected list, written without locale grouping, unlike
  // the notes below.
  selectedCount_->setText(QString::number(model_.selectedMessages().size()) + QStringLiteral(" messages"));
  attachmentCount_->setText(QString::number(model_.selectedAttachmentCount()));
  const int skipped = model_.skippedRows();
  skippedNote_->setText(locale.toString(skipped) +
                        QStringLiteral(" database row(s) are not represented in the transcript: no decoded text or "
                                       "linked attachment, an unreadable date, or an unsupported system notice."));
  // The note is shown only for at least one skipped row: 0 hides it, while 3 reads "3 database
  // row(s) are not represented…".
  messagesForm_->setRowVisible(skippedNote_, skipped >= 1);
  const int unavailable = model_.unavailableAttachmentCount();
  // The advice text starts with a space, so it joins the count: "2 original attachment file(s)
  // could not be read…".
  unavailableNote_->setText(locale.toString(unavailable) +
                            QString::fromUtf8(wording::kUnavailableAttachmentsAdvice));
  messagesForm_->setRowVisible(unavailableNote_, unavailable >= 1);
}

// Rewrites the field only when its text no longer reads as the model's number. "0042" stays while
// the model holds 42; it becomes "43" when the model holds 43. Empty text is also replaced.
void ExportSettingsView::showBatesStart() {
  bool ok = false;
  const qlonglong shown = QLocale().toLongLong(batesStart_->text().trimmed(), &ok);
  // The field keeps what is being typed while it already reads as the number.
  if (!ok || shown != model_.batesStart()) {
    batesStart_->setText(QLocale().toString(static_cast<qlonglong>(model_.batesStart())));
  }
}

void ExportSettingsView::showFirstPage() {
  // The label shows what the export options give for page index 0, so it follows both the prefix
  // and the start number.
  firstPage_->setText(QString::fromStdString(model_.options().batesNumber(0)));
}

}  // namespace quorvel::app

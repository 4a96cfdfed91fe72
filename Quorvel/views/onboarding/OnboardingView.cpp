/*
 * Builds the first-run screen inside a scroll area: a single column holding an icon, a heading, a
 * card naming the folder to choose with numbered steps, an error line, the choose-folder button, a
 * card about syncing and a privacy line. The helpers in the anonymous namespace make the labels,
 * the centred rows, the cards and the step and bullet rows, and the constructor stacks them in
 * that order. The button and the Return and Enter shortcuts call the model's chooseFolder.
 * showPhase, run once at the end of construction and again on every phaseChanged, shows the error
 * line only while the phase is an error; it relies on makeErrorLine having set errorLine_ and
 * errorText_ first.
 */
#include "views/onboarding/OnboardingView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "model/AppModel.h"
#include "platform/Wording.h"
#include "views/onboarding/RoundedPanel.h"
#include "views/shared/Style.h"
#include "views/shared/Symbols.h"

namespace quorvel::app {

namespace {

constexpr int kColumnSpacing = 22;
constexpr int kColumnMargin = 40;
constexpr int kTextMaxWidth = 520;
constexpr int kCardMaxWidth = 560;
constexpr int kCardMargin = 18;
constexpr int kCardRadius = 12;
constexpr int kChipRadius = 8;
constexpr int kBadgeSide = 22;

// The wording strings are UTF-8 byte strings, which QString needs decoded explicitly.
QString utf8(const char* text) { return QString::fromUtf8(text); }

QLabel* textLabel(const QString& text, const QFont& font, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(font);
  label->setWordWrap(true);
  // Plain text, so that any characters in the wording are shown as written and never read as
  // markup.
  label->setTextFormat(Qt::PlainText);
  return label;
}

// Places `widget` in the middle of the column, as wide as the column allows up
// to `maxWidth`.
QWidget* centred(QWidget* widget, int maxWidth) {
  // The widget's stretch of 1000 against 1 on each side lets it take nearly all the width until it
  // reaches maxWidth; after that the two side stretches share what is left, which centres it.
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  widget->setMaximumWidth(maxWidth);
  layout->addStretch(1);
  layout->addWidget(widget, 1000);
  layout->addStretch(1);
  return row;
}

// The layout is handed back through the reference so the caller can add the card's children to it.
RoundedPanel* card(int spacing, QVBoxLayout*& layout) {
  auto* panel = new RoundedPanel(kCardRadius);
  layout = new QVBoxLayout(panel);
  layout->setContentsMargins(kCardMargin, kCardMargin, kCardMargin, kCardMargin);
  layout->setSpacing(spacing);
  // Top-left alignment keeps each child at its natural size in place, instead of spreading the
  // children over the card's height.
  layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  return panel;
}

// The top margin that puts a line of `font` on the same baseline as the number
// centred in a badge of `badgeFont`.
int baselineOffset(const QFont& font, const QFont& badgeFont) {
  const QFontMetrics text(font);
  const QFontMetrics badge(badgeFont);
  // E.g. a badge line of height 17 and ascent 13 gives (22 - 17) / 2 + 13 = 15; for a text ascent
  // of 12 the margin is 3. A text whose ascent is larger gets 0, not a negative margin.
  const int badgeBaseline = (kBadgeSide - badge.height()) / 2 + badge.ascent();
  return std::max(0, badgeBaseline - text.ascent());
}

QWidget* stepRow(int number, const QString& text, const QFont& font, const QPalette& palette) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("step%1").arg(number));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);

  QFont badgeFont = style::calloutFont(font);
  badgeFont.setWeight(QFont::Bold);
  auto* badge = new QLabel(QString::number(number), row);
  badge->setFont(badgeFont);
  badge->setAlignment(Qt::AlignCenter);
  badge->setFixedSize(kBadgeSide, kBadgeSide);
  QColor fill = style::accentColor(palette);
  fill.setAlphaF(0.18);
  // A radius of half the side turns the square badge into a circle.
  badge->setStyleSheet(
      QStringLiteral("background-color: %1; border-radius: %2px;").arg(fill.name(QColor::HexArgb)).arg(kBadgeSide / 2));
  // Top-aligned, so that the badge stays beside the first line when the text wraps.
  layout->addWidget(badge, 0, Qt::AlignTop);

  auto* label = textLabel(text, font, row);
  label->setContentsMargins(0, baselineOffset(font, badgeFont), 0, 0);
  layout->addWidget(label, 1, Qt::AlignTop);
  return row;
}

QWidget* bulletRow(const QString& title, const QString& detail, const QFont& font, const QPalette& palette) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  auto* bullet = new QLabel(QStringLiteral("\u2022"), row);
  bullet->setFont(font);
  style::setTextColor(bullet, style::secondaryColor(palette));
  layout->addWidget(bullet, 0, Qt::AlignTop);
  // The label is rich text so that the title can be bold; both parts are escaped so that their own
  // characters are never read as tags.
  auto* text =
      new QLabel(QStringLiteral("<b>%1</b> \u2014 %2").arg(title.toHtmlEscaped(), detail.toHtmlEscaped()), row);
  text->setTextFormat(Qt::RichText);
  text->setFont(font);
  text->setWordWrap(true);
  layout->addWidget(text, 1, Qt::AlignTop);
  return row;
}

}  // namespace

OnboardingView::OnboardingView(AppModel& model, QWidget* parent) : QScrollArea(parent), model_(model) {
  setObjectName(QStringLiteral("onboarding"));
  // The content follows the viewport's width, and with no horizontal scroll bar the labels wrap
  // rather than widen the column.
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(kColumnMargin, kColumnMargin, kColumnMargin, kColumnMargin);
  column->setSpacing(kColumnSpacing);
  // Read once here; the fonts and colours derived below keep these values.
  const QFont body = font();
  const QPalette colours = palette();

  auto* icon = new QLabel(content);
  icon->setObjectName(QStringLiteral("onboardingIcon"));
  icon->setPixmap(tintedSymbol(u"text.bubble", 54, style::accentColor(colours), devicePixelRatioF()));
  icon->setAlignment(Qt::AlignCenter);
  column->addWidget(icon);

  auto* heading = new QWidget(content);
  auto* headingLayout = new QVBoxLayout(heading);
  headingLayout->setContentsMargins(0, 0, 0, 0);
  headingLayout->setSpacing(8);
  QFont titleFont = style::titleFont(body);
  titleFont.setWeight(QFont::DemiBold);
  auto* title = textLabel(QStringLiteral("Export your texts as a clean, numbered PDF"), titleFont, heading);
  title->setAlignment(Qt::AlignCenter);
  headingLayout->addWidget(title);
  auto* subtitle = textLabel(utf8(wording::kOnboardingSubtitle), body, heading);
  subtitle->setAlignment(Qt::AlignCenter);
  style::setTextColor(subtitle, style::secondaryColor(colours));
  headingLayout->addWidget(centred(subtitle, kTextMaxWidth));
  column->addWidget(heading);

  column->addWidget(centred(makeFolderCard(), kCardMaxWidth));
  column->addWidget(centred(makeErrorLine(), kTextMaxWidth));

  chooseButton_ = new QPushButton(QStringLiteral("Choose Messages Folder\u2026"), content);
  chooseButton_->setObjectName(QStringLiteral("chooseFolderButton"));
  chooseButton_->setDefault(true);
  QFont buttonFont = body;
  // 10% larger than the body text; a font sized in pixels reports no point size, and then 11
  // points is used.
  buttonFont.setPointSizeF(body.pointSizeF() > 0 ? body.pointSizeF() * 1.1 : 11);
  chooseButton_->setFont(buttonFont);
  const QColor accent = style::accentColor(colours);
  // The first arg fills %1 to %3 (fill, text, hover), the next fills %4 with 24, the horizontal
  // padding in pixels, and the last fills %5, the pressed fill.
  chooseButton_->setStyleSheet(
      QStringLiteral("QPushButton { background-color: %1; color: %2; border: none; border-radius: 7px;"
                     " padding: 9px %4px; }"
                     "QPushButton:hover { background-color: %3; }"
                     "QPushButton:pressed { background-color: %5; }"
                     "QPushButton:focus { outline: none; }")
          .arg(accent.name(), colours.color(QPalette::HighlightedText).name(), accent.lighter(110).name())
          .arg(14 + 10)
          .arg(accent.darker(115).name()));
  column->addWidget(chooseButton_, 0, Qt::AlignHCenter);
  connect(chooseButton_, &QPushButton::clicked, &model_, [this] { model_.chooseFolder(); });
  // Return presses the button anywhere on this screen, as a default button
  // does in a dialog.
  for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
    // A window shortcut fires whenever this view's window is active, even while the focus is on
    // another widget in it.
    auto* shortcut = new QShortcut(QKeySequence(key), this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, chooseButton_, &QPushButton::click);
  }

  column->addWidget(centred(makeSyncCard(), kCardMaxWidth));

  auto* privacy = textLabel(utf8(wording::kPrivacyLine), style::captionFont(body), content);
  privacy->setObjectName(QStringLiteral("privacyLine"));
  privacy->setAlignment(Qt::AlignCenter);
  style::setTextColor(privacy, style::secondaryColor(colours));
  column->addWidget(centred(privacy, kCardMaxWidth));
  // The stretch keeps the column at the top when the window is taller than the content.
  column->addStretch(1);

  setWidget(content);
  // Connected first, then called once, so that the screen starts in the current phase and follows
  // each later change.
  connect(&model_, &AppModel::phaseChanged, this, &OnboardingView::showPhase);
  showPhase();
}

QWidget* OnboardingView::makeFolderCard() {
  const QFont body = font();
  const QPalette colours = palette();
  QVBoxLayout* layout = nullptr;
  RoundedPanel* panel = card(12, layout);
  panel->setObjectName(QStringLiteral("folderCard"));

  layout->addWidget(textLabel(QStringLiteral("Choose this folder"), style::headlineFont(body), panel));

  auto* chip = new RoundedPanel(kChipRadius, panel);
  chip->setObjectName(QStringLiteral("pathChip"));
  auto* chipLayout = new QHBoxLayout(chip);
  chipLayout->setContentsMargins(12, 8, 12, 8);
  chipLayout->setSpacing(8);
  const QFont mono = style::monospacedFont(body);
  // The folder icon is as tall as a line of the monospaced path beside it.
  const int iconSide = QFontMetrics(mono).height();
  auto* folderIcon = new QLabel(chip);
  folderIcon->setPixmap(tintedSymbol(u"folder", iconSide, style::accentColor(colours), devicePixelRatioF()));
  chipLayout->addWidget(folderIcon, 0, Qt::AlignVCenter);
  auto* path = new QLabel(QStringLiteral("~/Library/Messages"), chip);
  path->setObjectName(QStringLiteral("messagesPath"));
  path->setFont(mono);
  path->setTextFormat(Qt::PlainText);
  // Selectable so that the path can be copied.
  path->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  path->setCursor(Qt::IBeamCursor);
  chipLayout->addWidget(path, 0, Qt::AlignVCenter);
  layout->addWidget(chip, 0, Qt::AlignLeft);

  auto* steps = new QWidget(panel);
  auto* stepsLayout = new QVBoxLayout(steps);
  stepsLayout->setContentsMargins(0, 0, 0, 0);
  stepsLayout->setSpacing(10);
  stepsLayout->addWidget(stepRow(1, utf8(wording::kOnboardingStep1), body, colours));
  stepsLayout->addWidget(stepRow(2, utf8(wording::kOnboardingStep2), body, colours));
  stepsLayout->addWidget(stepRow(3, QStringLiteral("Pick a conversation on the left and export."), body, colours));
  layout->addWidget(steps);

  auto* footnote =
      textLabel(QStringLiteral(
                    "Chosen the wrong folder? Use File \u203a Choose Messages Folder\u2026 at any time to pick again."),
                style::captionFont(body), panel);
  style::setTextColor(footnote, style::secondaryColor(colours));
  layout->addWidget(footnote);
  return panel;
}

QWidget* OnboardingView::makeErrorLine() {
  const QColor red = style::redColor();
  // Made without a parent; centred puts it in its own row, and showPhase hides that row.
  errorLine_ = new QWidget;
  errorLine_->setObjectName(QStringLiteral("onboardingErrorLine"));
  auto* layout = new QHBoxLayout(errorLine_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  errorText_ = textLabel(QString(), font(), errorLine_);
  errorText_->setObjectName(QStringLiteral("onboardingErrorText"));
  style::setTextColor(errorText_, red);
  auto* icon = new QLabel(errorLine_);
  const int side = QFontMetrics(font()).height();
  icon->setPixmap(tintedSymbol(u"exclamationmark.triangle", side, red, devicePixelRatioF()));
  layout->addWidget(icon, 0, Qt::AlignTop);
  layout->addWidget(errorText_, 1);
  return errorLine_;
}

QWidget* OnboardingView::makeSyncCard() {
  const QFont callout = style::calloutFont(font());
  const QPalette colours = palette();
  QVBoxLayout* layout = nullptr;
  RoundedPanel* panel = card(10, layout);
  panel->setObjectName(QStringLiteral("syncCard"));

  layout->addWidget(textLabel(QStringLiteral("Don\u2019t see all your messages?"), style::headlineFont(font()), panel));
  auto* intro = textLabel(utf8(wording::kSyncIntro), callout, panel);
  style::setTextColor(intro, style::secondaryColor(colours));
  layout->addWidget(intro);
  layout->addWidget(
      bulletRow(QStringLiteral("iMessage (blue bubbles)"), utf8(wording::kSyncIMessageDetail), callout, colours));
  layout->addWidget(
      bulletRow(QStringLiteral("Text messages (green bubbles)"), utf8(wording::kSyncSMSDetail), callout, colours));
  layout->addWidget(bulletRow(QStringLiteral("iCloud storage"),
                              QStringLiteral("Syncing messages uses your iCloud storage."), callout, colours));
  return panel;
}

void OnboardingView::showPhase() {
  const Phase& phase = model_.phase();
  const bool failed = phase.kind == Phase::Kind::error;
  // The text is also emptied whenever the phase is not an error, so an old message cannot remain.
  errorText_->setText(failed ? phase.errorText : QString());
  // The row that centres the line goes with it, so no empty gap is left.
  errorLine_->parentWidget()->setVisible(failed);
}

}  // namespace quorvel::app

#include "views/conversations/ConversationRowText.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <QDateTime>
#include <memory>

namespace quorvel::app {

namespace {

// Qt has no medium date style, so the locale's own comes from ICU. The "C"
// locale has no language of its own; ICU's POSIX English stands in for it.
icu::Locale icuLocale(const QLocale& locale) {
  if (locale.language() == QLocale::C) return icu::Locale("en_US_POSIX");
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale result = icu::Locale::forLanguageTag(locale.bcp47Name().toStdString(), status);
  return U_SUCCESS(status) ? result : icu::Locale("en_US_POSIX");
}

}  // namespace

QString abbreviatedDate(Instant instant, const QLocale& locale) {
  std::unique_ptr<icu::DateFormat> format(
      icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, icuLocale(locale)));
  const UDate milliseconds = (instant + kReferenceDateUnixOffset) * 1000.0;
  if (!format) {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(milliseconds));
    return locale.toString(local.date(), QLocale::ShortFormat);
  }
  icu::UnicodeString text;
  format->format(milliseconds, text);
  return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

QString conversationSubtitle(int messageCount, std::optional<Instant> lastMessageDate, const QLocale& locale) {
  QString text = locale.toString(messageCount) +
                 (messageCount == 1 ? QStringLiteral(" message") : QStringLiteral(" messages")) +
                 QStringLiteral(" \u00B7 ");
  if (lastMessageDate) text += abbreviatedDate(*lastMessageDate, locale);
  return text;
}

}  // namespace quorvel::app

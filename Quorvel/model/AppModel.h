// The one state object behind the window. Lives on the interface thread and is
// read and written only there; every field has a getter, a setter that emits
// the field's change signal only when the value changes, and nothing else
// (setting `selectedID` also runs the selection change). Long work runs on the
// library worker; the operations below return at once and finish through the
// event loop.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QuorvelKit/Clock.h"
#include "QuorvelKit/ExportOptions.h"
#include "QuorvelKit/Model.h"
#include "model/LibraryService.h"
#include "model/Phase.h"
#include "platform/ContactsService.h"
#include "platform/Dialogs.h"

namespace quorvel::app {

// What the model needs of the platform, injected so that tests answer dialogs
// and pin the preview's waiting time.
struct Platform {
  Dialogs* dialogs = nullptr;
  FileManager* fileManager = nullptr;
  // How long a burst of changes is waited out before the preview renders.
  int previewDelayMilliseconds = 350;
  // Where the export name reads the current date.
  Clock clock = currentInstant;
};

class AppModel : public QObject {
  Q_OBJECT

 public:
  // The preview shows at most this many messages.
  static constexpr int previewMessageLimit = 300;

  explicit AppModel(Platform platform, QObject* parent = nullptr);
  ~AppModel() override;

  // ---- Stored fields, in declaration order ----
  const Phase& phase() const { return phase_; }
  const std::vector<Conversation>& conversations() const { return conversations_; }
  const QString& searchText() const { return searchText_; }
  const std::optional<std::string>& selectedID() const { return selectedID_; }
  const QString& caseTitle() const { return caseTitle_; }
  const QString& exhibitLabel() const { return exhibitLabel_; }
  const QString& ownerName() const { return ownerName_; }
  const QString& ownerIdentifier() const { return ownerIdentifier_; }
  const QString& batesPrefix() const { return batesPrefix_; }
  std::int64_t batesStart() const { return batesStart_; }
  bool includeImages() const { return includeImages_; }
  ExportOptions::PaperSize paperSize() const { return paperSize_; }
  const QString& timeZoneID() const { return timeZoneID_; }
  bool limitDates() const { return limitDates_; }
  Instant rangeStart() const { return rangeStart_; }
  Instant rangeEnd() const { return rangeEnd_; }
  const std::map<std::string, std::string>& contactNames() const { return contactNames_; }
  const std::vector<Message>& selectedMessages() const { return *selectedMessages_; }
  int skippedRows() const { return skippedRows_; }
  int selectedAttachmentCount() const { return selectedAttachmentCount_; }
  int unavailableAttachmentCount() const { return unavailableAttachmentCount_; }
  const std::optional<QByteArray>& previewPDF() const { return previewPDF_; }
  bool previewTruncated() const { return previewTruncated_; }
  int previewPageCount() const { return previewPageCount_; }
  bool isRenderingPreview() const { return isRenderingPreview_; }
  bool isExporting() const { return isExporting_; }
  const std::optional<QString>& exportError() const { return exportError_; }
  const std::optional<QString>& exportWarning() const { return exportWarning_; }
  const LibraryService::Pointer& service() const { return service_; }
  int previewInitialPage() const { return previewInitialPage_; }

  void setSearchText(const QString& value);
  // A new value runs the selection change; the current value does nothing.
  void setSelectedID(const std::optional<std::string>& value);
  void setCaseTitle(const QString& value);
  void setExhibitLabel(const QString& value);
  void setOwnerName(const QString& value);
  void setOwnerIdentifier(const QString& value);
  void setBatesPrefix(const QString& value);
  void setBatesStart(std::int64_t value);
  void setIncludeImages(bool value);
  void setPaperSize(ExportOptions::PaperSize value);
  void setTimeZoneID(const QString& value);
  void setLimitDates(bool value);
  void setRangeStart(Instant value);
  void setRangeEnd(Instant value);
  void setContactNames(const std::map<std::string, std::string>& value);
  void setExportError(const std::optional<QString>& value);
  void setExportWarning(const std::optional<QString>& value);
  void setPreviewInitialPage(int value);

  // ---- Derived values ----
  std::vector<Conversation> filteredConversations() const;
  std::optional<Conversation> selectedConversation() const;
  QString title(const Conversation& conversation) const;
  ExportOptions options() const;
  static const std::vector<std::string>& commonTimeZones();
  int exportedMessageCount() const { return static_cast<int>(selectedMessages_->size()); }
  ContactsService::Authorization contactsAuthorization() const;

  // ---- Operations ----
  // Restores the saved folder and opens it; without one, onboarding stays.
  void start();
  // Opens `folder` for this run only (a folder named on the command line): the
  // acceptance rule applies, and the saved folder is neither used, replaced
  // nor forgotten, by this call or by later reloads.
  void startWithFolder(const QString& folder);
  // Asks for the Messages folder and opens it when it holds chat.db.
  void chooseFolder();
  // Takes a new snapshot of the current folder, keeping the selection.
  void reload();
  // Loads the selected conversation, within the chosen days when limited.
  void loadMessages();
  // Renders the preview after a pause, from the first 300 messages.
  void schedulePreview();
  // Asks for a destination and writes the export there.
  void exportConversation();
  // "Show contact names" and File › Choose Contacts…: asks for a contacts file,
  // then loads its names and redraws the preview.
  void chooseContacts();
  // File › Forget Contacts: stops using the contacts file.
  void forgetContacts();
  // Asks a running export to stop between files, for quitting.
  void stopExport();

 signals:
  void phaseChanged();
  void conversationsChanged();
  void searchTextChanged();
  void selectedIDChanged();
  void caseTitleChanged();
  void exhibitLabelChanged();
  void ownerNameChanged();
  void ownerIdentifierChanged();
  void batesPrefixChanged();
  void batesStartChanged();
  void includeImagesChanged();
  void paperSizeChanged();
  void timeZoneIDChanged();
  void limitDatesChanged();
  void rangeStartChanged();
  void rangeEndChanged();
  void contactNamesChanged();
  void selectedMessagesChanged();
  void skippedRowsChanged();
  void selectedAttachmentCountChanged();
  void unavailableAttachmentCountChanged();
  void previewPDFChanged();
  void previewTruncatedChanged();
  void previewPageCountChanged();
  void isRenderingPreviewChanged();
  void isExportingChanged();
  void exportErrorChanged();
  void exportWarningChanged();
  void serviceChanged();
  void previewInitialPageChanged();
  // The contacts permission state may have changed.
  void contactsAuthorizationChanged();

 private:
  void open(const QString& folder, std::function<void()> then = {});
  void selectionChanged();
  void lookUpOwner(const Conversation& conversation);
  void failOpening(const QString& description);

  void setPhase(const Phase& value);
  void setConversations(std::vector<Conversation> value);
  void setSelectedMessages(std::shared_ptr<const std::vector<Message>> value);
  void setSkippedRows(int value);
  void setSelectedAttachmentCount(int value);
  void setUnavailableAttachmentCount(int value);
  void setPreviewPDF(std::optional<QByteArray> value);
  void setPreviewTruncated(bool value);
  void setPreviewPageCount(int value);
  void setIsRenderingPreview(bool value);
  void setIsExporting(bool value);
  void setService(LibraryService::Pointer value);

  Platform platform_;
  // The options the list's titles are made with; only the contact names matter.
  ExportOptions titleOptions_;

  Phase phase_;
  std::vector<Conversation> conversations_;
  QString searchText_;
  std::optional<std::string> selectedID_;
  QString caseTitle_;
  QString exhibitLabel_;
  QString ownerName_ = QStringLiteral("Me");
  QString ownerIdentifier_;
  QString batesPrefix_ = QStringLiteral("QV");
  std::int64_t batesStart_ = 1;
  bool includeImages_ = true;
  ExportOptions::PaperSize paperSize_ = ExportOptions::PaperSize::letter;
  QString timeZoneID_;
  bool limitDates_ = false;
  Instant rangeStart_ = 0;
  Instant rangeEnd_ = 0;
  std::map<std::string, std::string> contactNames_;
  // Shared with the worker during an export, so that it is never copied.
  std::shared_ptr<const std::vector<Message>> selectedMessages_;
  int skippedRows_ = 0;
  int selectedAttachmentCount_ = 0;
  int unavailableAttachmentCount_ = 0;
  std::optional<QByteArray> previewPDF_;
  bool previewTruncated_ = false;
  int previewPageCount_ = 0;
  bool isRenderingPreview_ = false;
  bool isExporting_ = false;
  std::optional<QString> exportError_;
  std::optional<QString> exportWarning_;
  LibraryService::Pointer service_;
  // The preview task: its pending wait, and the number that identifies the
  // current task (a result that comes back under an older number is dropped).
  QTimer previewWait_;
  std::uint64_t previewTask_ = 0;
  // The load task, identified the same way.
  std::uint64_t loadTask_ = 0;
  int previewInitialPage_ = 0;

  // A folder named on the command line, used instead of the saved one.
  std::optional<QString> runFolder_;
  // Set while an export runs, to stop it between files when quitting.
  std::shared_ptr<std::atomic<bool>> exportStop_;
};

}  // namespace quorvel::app

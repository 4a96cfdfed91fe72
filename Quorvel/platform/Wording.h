// The texts of the application that would only be true on a Mac, in the form
// they take on this system: the Messages folder is a copy brought over from the
// Mac, not a folder of this computer. Every text that differs lives here, so a
// reader sees each one at a glance.
#pragma once

namespace quorvel::app::wording {

// The chosen folder holds no chat.db.
inline constexpr const char* kFolderWithoutMessages =
    "That folder doesn\u2019t contain your messages. Choose the \u201cMessages\u201d folder copied from the Mac "
    "(the one that holds chat.db).";

// The line above the Messages folder dialog's file list.
inline constexpr const char* kMessagesDialogMessage =
    "Select the \u201cMessages\u201d folder copied from the Mac, then click \u201cAllow\u201d to let Quorvel read it. "
    "Nothing is changed or uploaded.";

// The end of the warning after an export with files that could not be copied.
inline constexpr const char* kExportWarningAdvice =
    "Confirm the files open in Messages on the Mac, copy the folder again, then reload and export again.";

// Onboarding.
inline constexpr const char* kOnboardingSubtitle =
    "Quorvel reads the messages in a Messages folder copied from a Mac. It needs to open that one folder, once.";
inline constexpr const char* kOnboardingStep1 =
    "Copy the folder ~/Library/Messages from the Mac to this computer, with chat.db and Attachments inside it.";
inline constexpr const char* kOnboardingStep2 =
    "Click \u201cChoose Messages Folder\u2026\u201d below, select the copied folder named \u201cMessages\u201d, then "
    "click \u201cAllow\u201d. Choose the folder itself, not a file inside it.";
inline constexpr const char* kSyncIntro =
    "Quorvel can only export what the Mac had downloaded when the folder was copied. To bring the rest over, then "
    "copy the folder again:";
inline constexpr const char* kSyncIMessageDetail =
    "On your iPhone: Settings \u203a [your name] \u203a iCloud \u203a Messages. On the Mac: sign in to Messages with "
    "the same Apple ID.";
inline constexpr const char* kSyncSMSDetail =
    "On your iPhone: Settings \u203a Messages \u203a Text Message Forwarding, turn on the Mac, then type the code "
    "shown here. Only messages that arrive after that are forwarded.";
inline constexpr const char* kPrivacyLine =
    "Everything stays on this computer. Quorvel never uploads your messages and never changes them.";

// The settings form's note under the attachment count.
inline constexpr const char* kUnavailableAttachmentsAdvice =
    " original attachment file(s) could not be read. Confirm they open in Messages on the Mac, copy the folder "
    "again, then reload. The export will list unavailable files.";

}  // namespace quorvel::app::wording

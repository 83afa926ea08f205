// The diagnostic codes setupkit gives, as names for the places that raise
// them: a code is chosen where its problem is found, never from the words of
// its message. kit/core/diagnostics.cpp lists them with their meanings, and
// docs/diagnostics.md shows that list.
#pragma once
#include <string_view>

namespace setupkit::codes {

// Errors.
inline constexpr std::string_view kUsage = "usage";
inline constexpr std::string_view kManifestUnreadable = "manifest-unreadable";
inline constexpr std::string_view kManifestSyntax = "manifest-syntax";
inline constexpr std::string_view kManifestUnknownKey = "manifest-unknown-key";
inline constexpr std::string_view kManifestMissingFile = "manifest-missing-file";
inline constexpr std::string_view kManifestText = "manifest-text";
inline constexpr std::string_view kManifestDuplicateName = "manifest-duplicate-name";
inline constexpr std::string_view kManifestValue = "manifest-value";
inline constexpr std::string_view kManifestUndefinedDefine = "manifest-undefined-define";
inline constexpr std::string_view kManifestUnsetEnvironment = "manifest-unset-environment";
inline constexpr std::string_view kManifestFileSet = "manifest-file-set";
inline constexpr std::string_view kManifestWrongKind = "manifest-wrong-kind";
inline constexpr std::string_view kDefineArgument = "define-argument";
inline constexpr std::string_view kStubMissing = "stub-missing";
inline constexpr std::string_view kStubInvalid = "stub-invalid";
inline constexpr std::string_view kSourceUnreadable = "source-unreadable";
inline constexpr std::string_view kPictureInvalid = "picture-invalid";
inline constexpr std::string_view kOutputOverInput = "output-over-input";
inline constexpr std::string_view kOutputUnwritable = "output-unwritable";
inline constexpr std::string_view kDepfilePath = "depfile-path";
inline constexpr std::string_view kManifestCommand = "manifest-command";
inline constexpr std::string_view kTooLarge = "too-large";
inline constexpr std::string_view kReadBackFailed = "read-back-failed";
inline constexpr std::string_view kWarningsAsErrors = "warnings-as-errors";
inline constexpr std::string_view kSignCommand = "sign-command";
inline constexpr std::string_view kSignFailed = "sign-failed";
inline constexpr std::string_view kSignLayout = "sign-layout";
inline constexpr std::string_view kSignDamaged = "sign-damaged";
inline constexpr std::string_view kInputUnreadable = "input-unreadable";
inline constexpr std::string_view kNotASetupFile = "not-a-setup-file";
inline constexpr std::string_view kSetupDamaged = "setup-damaged";
inline constexpr std::string_view kSetupNotAProgram = "setup-not-a-program";
inline constexpr std::string_view kExtractRefused = "extract-refused";
inline constexpr std::string_view kBuildFailed = "build-failed";
inline constexpr std::string_view kInternal = "internal";

// Warnings (the codes --no-warn takes).
inline constexpr std::string_view kNoTitle = "no-title";
inline constexpr std::string_view kPictureSize = "picture-size";
inline constexpr std::string_view kCaptionUnused = "caption-unused";
inline constexpr std::string_view kCaptionMissing = "caption-missing";
inline constexpr std::string_view kSignedStub = "signed-stub";
inline constexpr std::string_view kBzip2Larger = "bzip2-larger";
inline constexpr std::string_view kSignatureWindow = "signature-window";
inline constexpr std::string_view kPlaceholderInParameters = "placeholder-in-parameters";
inline constexpr std::string_view kSourcePackedTwice = "source-packed-twice";
inline constexpr std::string_view kX64ProgramX86Stub = "x64-program-x86-stub";
inline constexpr std::string_view kUnclassified = "unclassified";

}  // namespace setupkit::codes

#pragma once
// The classic GOO layout's numbers in one place: the absolute offsets of the header's fields,
// the offsets inside a layer record relative to its start, and the sizes of the fixed parts.
// Every number is big-endian in the file. kClassicGoo (goo_format.h) gathers them into the
// layout description that the reader, the walk, the check and the patch take.

#include <array>
#include <cstddef>
#include <cstdint>

namespace lumaskop {

namespace goo {

// Header: texts (ISO-8859-1, padded) and the two previews, each preview followed by 0D 0A.
inline constexpr std::int64_t kVersion = 0;          // text 4, "V3.0" and the like
inline constexpr std::int64_t kMarker = 4;           // 8 bytes, 07 00 00 00 44 4C 50 00
inline constexpr std::int64_t kSoftware = 12;        // text 32
inline constexpr std::int64_t kSoftwareDetail = 44;  // text 24
inline constexpr std::int64_t kCreated = 68;         // text 24
inline constexpr std::int64_t kPrinter = 92;         // text 32
inline constexpr std::int64_t kSmallPreview = 194;   // 116 x 116 RGB565 words
inline constexpr std::int64_t kSmallPreviewSize = 116 * 116 * 2;
inline constexpr std::int64_t kSmallPreviewDelimiter = kSmallPreview + kSmallPreviewSize;
inline constexpr std::int64_t kBigPreview = kSmallPreviewDelimiter + 2;  // 290 x 290 RGB565
inline constexpr std::int64_t kBigPreviewSize = 290 * 290 * 2;
inline constexpr std::int64_t kBigPreviewDelimiter = kBigPreview + kBigPreviewSize;

// Header: the job's values (u16, u8 and i32 where named, f32 otherwise).
inline constexpr std::int64_t kLayerCount = kBigPreviewDelimiter + 2;  // i32
inline constexpr std::int64_t kResolutionX = 195314;                   // u16
inline constexpr std::int64_t kResolutionY = 195316;                   // u16
inline constexpr std::int64_t kMirrorX = 195318;                       // u8
inline constexpr std::int64_t kMirrorY = 195319;                       // u8
inline constexpr std::int64_t kSizeX = 195320;                         // mm
inline constexpr std::int64_t kSizeY = 195324;                         // mm
inline constexpr std::int64_t kSizeZ = 195328;                         // mm
inline constexpr std::int64_t kLayerThickness = 195332;                // mm
inline constexpr std::int64_t kExposure = 195336;                      // s
inline constexpr std::int64_t kDelayMode = 195340;                     // u8
inline constexpr std::int64_t kOffTime = 195341;                       // s
inline constexpr std::int64_t kBottomWaitBeforeLift = 195345;
inline constexpr std::int64_t kBottomWaitAfterLift = 195349;
inline constexpr std::int64_t kBottomWaitAfterRetract = 195353;
inline constexpr std::int64_t kWaitBeforeLift = 195357;
inline constexpr std::int64_t kWaitAfterLift = 195361;
inline constexpr std::int64_t kWaitAfterRetract = 195365;
inline constexpr std::int64_t kBottomExposure = 195369;  // s
inline constexpr std::int64_t kBottomLayers = 195373;    // i32
inline constexpr std::int64_t kBottomLiftDistance = 195377;
inline constexpr std::int64_t kBottomLiftSpeed = 195381;
inline constexpr std::int64_t kLiftDistance = 195385;
inline constexpr std::int64_t kLiftSpeed = 195389;
inline constexpr std::int64_t kBottomRetractDistance = 195393;
inline constexpr std::int64_t kBottomRetractSpeed = 195397;
inline constexpr std::int64_t kRetractDistance = 195401;
inline constexpr std::int64_t kRetractSpeed = 195405;
inline constexpr std::int64_t kBottomLift2Distance = 195409;
inline constexpr std::int64_t kBottomLift2Speed = 195413;
inline constexpr std::int64_t kLift2Distance = 195417;
inline constexpr std::int64_t kLift2Speed = 195421;
inline constexpr std::int64_t kBottomRetract2Distance = 195425;
inline constexpr std::int64_t kBottomRetract2Speed = 195429;
inline constexpr std::int64_t kRetract2Distance = 195433;
inline constexpr std::int64_t kRetract2Speed = 195437;
inline constexpr std::int64_t kBottomPwm = 195441;         // u16
inline constexpr std::int64_t kPwm = 195443;               // u16
inline constexpr std::int64_t kAdvanceMode = 195445;       // u8
inline constexpr std::int64_t kPrintTime = 195446;         // i32, s
inline constexpr std::int64_t kLayerAreaOffset = 195470;   // i32
inline constexpr std::int64_t kTransitionLayers = 195475;  // i16

// A layer record, relative to its start: a 64-byte head of f32 values (distances mm, speeds
// mm/min, times s) and the light PWM, 0D 0A, the image length L, then the L image bytes
// (marker, runs, checksum) and 0D 0A behind them.
inline constexpr std::int64_t kLayerPauseFlag = 0;  // u16
inline constexpr std::int64_t kLayerPauseZ = 2;
inline constexpr std::int64_t kLayerZ = 6;
inline constexpr std::int64_t kLayerExposure = 10;
inline constexpr std::int64_t kLayerOffTime = 14;
inline constexpr std::int64_t kLayerWaitBeforeLift = 18;
inline constexpr std::int64_t kLayerWaitAfterLift = 22;
inline constexpr std::int64_t kLayerWaitAfterRetract = 26;
inline constexpr std::int64_t kLayerLiftDistance = 30;
inline constexpr std::int64_t kLayerLiftSpeed = 34;
inline constexpr std::int64_t kLayerLift2Distance = 38;
inline constexpr std::int64_t kLayerLift2Speed = 42;
inline constexpr std::int64_t kLayerRetractDistance = 46;
inline constexpr std::int64_t kLayerRetractSpeed = 50;
inline constexpr std::int64_t kLayerRetract2Distance = 54;
inline constexpr std::int64_t kLayerRetract2Speed = 58;
inline constexpr std::int64_t kLayerPwm = 62;            // u16
inline constexpr std::int64_t kLayerHeadDelimiter = 64;  // 0D 0A
inline constexpr std::int64_t kLayerImageLength = 66;    // u32, L
inline constexpr std::int64_t kLayerImage = 70;          // L bytes
// Bytes of a record besides its L image bytes: the head up to the image and 0D 0A behind it.
inline constexpr std::int64_t kLayerOverhead = kLayerImage + 2;

static_assert(kLayerCount == 195310 && kBigPreview == 27108);

}  // namespace goo

// Bytes the header walk ends at; every header field lies before it.
inline constexpr std::int64_t kHeaderEnd = goo::kTransitionLayers + 2;
static_assert(kHeaderEnd == 195477);

// Bytes of a layer record read per layer (the record head up to and with the image length).
inline constexpr std::int64_t kLayerHeadSize = goo::kLayerImage;

// Where the format's marker lies in the header, and its bytes.
inline constexpr std::int64_t kGooMarkerPos = goo::kMarker;
inline constexpr std::array<std::byte, 8> kGooMarker = {
    std::byte{0x07}, std::byte{0},    std::byte{0},    std::byte{0},
    std::byte{0x44}, std::byte{0x4C}, std::byte{0x50}, std::byte{0}};

// Where the version text lies ("V3.0" and the like), and its length.
inline constexpr std::int64_t kGooVersionPos = goo::kVersion;
inline constexpr std::size_t kGooVersionSize = 4;

// The 11 bytes that end a GOO file.
inline constexpr std::uint8_t kFileEnding[11] = {0x00, 0x00, 0x00, 0x07, 0x00, 0x00,
                                                 0x00, 0x44, 0x4C, 0x50, 0x00};

}  // namespace lumaskop

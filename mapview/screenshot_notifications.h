#pragma once

// Posted around drawing a GL view's layer into an image, with the screen of the view's window
// as the object: GL views draw their last frame for the capture in between.
inline constexpr const char kKRVWillTakeScreenshotNotification[] =
    "com.orvane.Maps.KRVWillTakeScreenshotNotification";
inline constexpr const char kKRVDidTakeScreenshotNotification[] =
    "com.orvane.Maps.KRVDidTakeScreenshotNotification";

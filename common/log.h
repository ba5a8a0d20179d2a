// The library's one logging path: Android log, tag "NativeCode".
#ifndef VANTREL_COMMON_LOG_H_
#define VANTREL_COMMON_LOG_H_

#include <android/log.h>

#define VANTREL_LOG_TAG "NativeCode"
#define VLOGD(...) ((void)__android_log_print(ANDROID_LOG_DEBUG, VANTREL_LOG_TAG, __VA_ARGS__))
#define VLOGE(...) ((void)__android_log_print(ANDROID_LOG_ERROR, VANTREL_LOG_TAG, __VA_ARGS__))

#endif  // VANTREL_COMMON_LOG_H_

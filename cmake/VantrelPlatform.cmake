# Locates the platform libraries the library links: the Android log library
# and GLESv2 (the NDK's on Android, Debian's multiarch packages elsewhere),
# and jni.h (the NDK sysroot's on Android, the JDK's elsewhere).

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(VANTREL_ARCH x86_64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64.*|ARM64)$")
  set(VANTREL_ARCH arm64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(arm|armv7.*|armeabi.*)$")
  set(VANTREL_ARCH arm)
else()
  set(VANTREL_ARCH generic)
endif()

if(ANDROID)
  # The NDK sysroot carries android/log.h, GLES2/gl2.h and jni.h.
  find_library(VANTREL_LOG_LIBRARY log REQUIRED)
  find_library(VANTREL_GLES_LIBRARY GLESv2 REQUIRED)
  set(VANTREL_LOG_INCLUDE_DIR "")
  set(VANTREL_GLES_INCLUDE_DIR "")
  set(VANTREL_JNI_INCLUDE_DIRS "")
  return()
endif()

# Debian's android-liblog-dev: header under /usr/include/android, library in
# the multiarch directory's android/ subfolder.
find_path(VANTREL_LOG_INCLUDE_DIR android/log.h PATHS /usr/include/android REQUIRED)
find_library(VANTREL_LOG_LIBRARY log
  PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/android
  NO_DEFAULT_PATH REQUIRED)
find_path(VANTREL_GLES_INCLUDE_DIR GLES2/gl2.h REQUIRED)
find_library(VANTREL_GLES_LIBRARY GLESv2 REQUIRED)

# Only the header is needed: the library never links libjvm.
set(_jdk_hints "$ENV{JAVA_HOME}" /usr/lib/jvm/java-17-openjdk-amd64 /usr/lib/jvm/default-java)
find_path(VANTREL_JNI_INCLUDE_DIR jni.h PATHS ${_jdk_hints} PATH_SUFFIXES include
  NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_path(VANTREL_JNI_MD_INCLUDE_DIR jni_md.h PATHS ${_jdk_hints} PATH_SUFFIXES include/linux
  NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(VANTREL_JNI_INCLUDE_DIRS ${VANTREL_JNI_INCLUDE_DIR} ${VANTREL_JNI_MD_INCLUDE_DIR})

/* Stands first on the C consumer's include path: a header of the library that
   includes the Vulkan headers fails the build. */
#error "Vantrel.h must not need the Vulkan headers"

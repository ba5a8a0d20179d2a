/* Both headers compile as C11 with every warning an error. */
#include "Vantrel_vulkan.h"
#include "Vantrel.h"

int VantrelHeaderCheckC(void) { return PIXEL_FORMAT_RGBX + VANTREL_UYVY + (int)sizeof(VantrelVulkanDevice); }

// The one rule of the per-ISA kernel tables (convert/row.h,
// transform/transform_kernels.h): a null entry takes the weaker table's.
#ifndef VANTREL_COMMON_INHERIT_H_
#define VANTREL_COMMON_INHERIT_H_

namespace vantrel {

template <typename Func>
void Inherit(Func* kernel, Func weaker) {
  if (*kernel == nullptr) *kernel = weaker;
}

}  // namespace vantrel

#endif  // VANTREL_COMMON_INHERIT_H_

// Deferred single operations: an operator records what to compute, and the assignment runs
// one primitive per plane straight into the destination.
#include "image/KxImage.h"
#include "platform/prims/arith.h"

// rhs is set to lhs as well, because EvaluateInto binds *e.rhs for both kinds of expression, and a
// null rhs would be dereferenced.
ImageExpr MakeScalarExpr(int32_t kind, const KxImage* lhs, float constant, ConstRoutine32f routine) {
  ImageExpr e;
  e.kind = kind;
  e.lhs = lhs;
  e.rhs = lhs;
  e.constant = constant;
  e.scalarRoutine = routine;
  return e;
}

// Only pointers are kept, so both images must outlive the assignment or construction that
// evaluates the expression.
ImageExpr MakePairExpr(int32_t kind, const KxImage* lhs, const KxImage* rhs, PairRoutine32f routine) {
  ImageExpr e;
  e.kind = kind;
  e.lhs = lhs;
  e.rhs = rhs;
  e.pairRoutine = routine;
  return e;
}

ImageExpr KxImage::operator*(float c) const { return MakeScalarExpr(ExprWithConstant, this, c, MulConst32f); }
ImageExpr KxImage::operator+(float c) const { return MakeScalarExpr(ExprWithConstant, this, c, AddConst32f); }
ImageExpr KxImage::operator-(float c) const { return MakeScalarExpr(ExprWithConstant, this, c, SubConst32f); }
ImageExpr KxImage::operator/(float c) const { return MakeScalarExpr(ExprWithConstant, this, c, DivConst32f); }
// Negation is a multiplication by -1.
ImageExpr KxImage::operator-() const { return MakeScalarExpr(ExprWithConstant, this, -1.0f, MulConst32f); }

// The pair primitives compute their second operand op their first, and the assignment hands
// them rhs first, so these give lhs - rhs and lhs / rhs.
ImageExpr KxImage::operator+(const KxImage& y) const { return MakePairExpr(ExprWithImage, this, &y, Add32f); }
ImageExpr KxImage::operator-(const KxImage& y) const { return MakePairExpr(ExprWithImage, this, &y, Sub32f); }
ImageExpr KxImage::operator/(const KxImage& y) const { return MakePairExpr(ExprWithImage, this, &y, Div32f); }
ImageExpr KxImage::operator*(const KxImage& y) const { return MakePairExpr(ExprWithImage, this, &y, Mul32f); }

namespace {

void EvaluateInto(KxImage& d, const ImageExpr& e) {
  const KxImage& l = *e.lhs;
  const KxImage& r = *e.rhs;
  // The loop runs over d's planes, so lhs and rhs need at least d.channels planes, and each
  // primitive works over d's size.
  for (int32_t i = 0; i < d.channels; ++i) {
    if (e.kind == ExprWithConstant) {
      e.scalarRoutine(l.planes[i], l.steps[i], e.constant, d.planes[i], d.steps[i], d.Size());
    } else {
      e.pairRoutine(r.planes[i], r.steps[i], l.planes[i], l.steps[i], d.planes[i], d.steps[i], d.Size());
    }
  }
}

}  // namespace

void KxImage::AssignExpression(const ImageExpr& e) {
  // An empty destination takes lhs's size and plane count. A non-empty one keeps its own, and only
  // its area is computed.
  if (IsEmpty()) AllocateLike(*e.lhs);
  EvaluateInto(*this, e);
}

KxImage& KxImage::operator=(const ImageExpr& e) {
  AssignExpression(e);
  return *this;
}

KxImage::KxImage(const ImageExpr& e) {
  // Construction always allocates at lhs's size and plane count, whereas assignment reuses planes
  // that already exist.
  Allocate(e.lhs->Size(), e.lhs->channels);
  EvaluateInto(*this, e);
}

// A blend pair is a set of blend arguments with weight 0.
BlendArgs KxImage::MakeBlendPair(KxImage* other) { return BlendArgs{this, other, 0.0f}; }
BlendArgs KxImage::MakeBlendArgs(KxImage* other, float weight) { return BlendArgs{this, other, weight}; }
ImagePairWithInt KxImage::MakeImagePairWithInt(KxImage* other, int32_t value) {
  return ImagePairWithInt{this, other, value};
}

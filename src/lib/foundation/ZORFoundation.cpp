// Anchors the foundation in the library archive.
namespace ZORInternal { int zorFoundationAnchor = 0; }

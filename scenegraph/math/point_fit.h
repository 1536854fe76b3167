// Fits of a point set: mean and covariance axes, the least-squares line, and
// the enclosing sphere, capsule, lozenge and box. Only the points whose flag
// is non-zero take part; every function returns false when none is flagged.
#pragma once

#include "scenegraph/math/bounding_sphere.h"
#include "scenegraph/math/distance.h"
#include "scenegraph/math/oriented_box.h"
#include "scenegraph/math/vector3f.h"

// Mean and the eigenvectors of the covariance, axis 0 for the smallest
// eigenvalue. The centre is set to zero before the points are looked at.
bool FitPointDistribution(int count, const Vector3f* points, const unsigned char* flags,
                          Vector3f& centre, Vector3f (&axis)[3], float (&value)[3]);

// Mean and unit direction of greatest spread. The origin is set to zero before
// the points are looked at; the direction is written only on success.
bool FitLine(int count, const Vector3f* points, const unsigned char* flags, Line& line);

bool EncloseSphere(int count, const Vector3f* points, const unsigned char* flags,
                   BoundingSphere& sphere);
bool EncloseCapsule(int count, const Vector3f* points, const unsigned char* flags,
                    Segment& segment, float& radius);
bool EncloseLozenge(int count, const Vector3f* points, const unsigned char* flags,
                    Rectangle& rectangle, float& radius);
// On failure only the box centre has been written (zero).
bool EncloseBox(int count, const Vector3f* points, const unsigned char* flags, OrientedBox& box);

/*
 * Declares how typed values are read from and added to an attribute tree. A value is written once,
 * when its leaf is created, and read back by the Ask call of the same type.
 */
#pragma once

#include "platform/cadkernel/CT_types.h"

// Typed leaves: "LEAFSTRING", "LEAFINTEGER", "LEAFDOUBLE", "LEAFBOOL",
// "LEAFCHAR", "LEAFMATRIX", "GEOMETRY". A read of another type fails.
class OX_CADKERNEL_API CT_HLEAF_IO {
public:
    // The caller provides room for 16 doubles; on failure the array is left untouched.
    static CT_IO_ERROR AskMatrix(CT_OBJECT_ID leaf, double matrix[16]);
    static CT_IO_ERROR AskString(CT_OBJECT_ID leaf, CT_STR& value);
    static CT_IO_ERROR AskDouble(CT_OBJECT_ID leaf, double& value);
    static CT_IO_ERROR AskInteger(CT_OBJECT_ID leaf, int& value);
    static CT_IO_ERROR AskChar(CT_OBJECT_ID leaf, char& value);
    static CT_IO_ERROR AskBool(CT_OBJECT_ID leaf, CT_LOGICAL& value);
    static CT_IO_ERROR AskGeometry(CT_OBJECT_ID leaf, CT_OBJECT_ID& object);

    // The parent must be an existing branch. No Create call returns the new leaf's id; it is the
    // parent's last node, reachable through CT_HBRANCH_IO.
    static CT_IO_ERROR CreateString(CT_OBJECT_ID parent, const CT_STR& fieldName, const CT_STR& value);
    static CT_IO_ERROR CreateInteger(CT_OBJECT_ID parent, const CT_STR& fieldName, int value);
    static CT_IO_ERROR CreateDouble(CT_OBJECT_ID parent, const CT_STR& fieldName, double value);
    static CT_IO_ERROR CreateBool(CT_OBJECT_ID parent, const CT_STR& fieldName, bool value);
    static CT_IO_ERROR CreateChar(CT_OBJECT_ID parent, const CT_STR& fieldName, char value);
    static CT_IO_ERROR CreateMatrix(CT_OBJECT_ID parent, const CT_STR& fieldName, const double matrix[16]);
    static CT_IO_ERROR CreateGeometry(CT_OBJECT_ID parent, const CT_STR& fieldName, CT_OBJECT_ID object);
};

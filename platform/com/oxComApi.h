/*
 * Gives marked symbols default visibility, so the shared library exports them.
 */
#pragma once

#define OX_COM_API __attribute__((visibility("default")))

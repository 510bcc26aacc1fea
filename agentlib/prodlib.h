/* The agent's product libraries (prodtable.dll, prodregacc.dll,
 * produpdate.dll): product table, the agent's list of linked products, the
 * agent's report table and the product information files.
 *
 * Every operation returns a 32-bit result; nonzero means done unless the
 * comment says otherwise. Records are zeroed by the caller, which sets only
 * the fields it wants read or written. */
#ifndef SOV_AGENTLIB_PRODLIB_H
#define SOV_AGENTLIB_PRODLIB_H

#include "agentlib/sovtypes.h"

#ifdef __cplusplus
extern "C" {
#endif
/* Exported by the agent's libraries, whatever their default visibility. */
#pragma GCC visibility push(default)

/* Longest product name: names are copied into 256-byte buffers. */
#define SOV_PRODUCT_NAME_MAX 255

/* Product information, read from an information file (SOVPRGX_readRI) or
 * from the product table (GetProductInfo). One heap block: release it with
 * free(). The first five fields are the ones the tools use, in this order;
 * every text is NUL-terminated inside its array. */
typedef struct {
    char szProductName[256];
    char szProductText1[256];
    char szLanguageID[16];    /* decimal */
    char szProductNumber[16]; /* decimal */
    char szProductText2[256];
    char szVersion[32];            /* dotted decimal, e.g. "2.1.0" */
    char szReportTableSource[254]; /* entry paths separated by ';' */
} ProductInfo;

/* Outer parameters: twelve fields, one of them a pointer. */
typedef struct {
    DWORD dwSize;      /* 1: size of the record in bytes */
    DWORD dwReserved2; /* 2 */
    DWORD dwReserved3; /* 3 */
    DWORD dwSourceLen; /* 4: capacity of the report-table source buffer */
    char *lpszSource;  /* 5: report-table source buffer */
    DWORD dwReserved6; /* 6 to 12 */
    DWORD dwReserved7;
    DWORD dwReserved8;
    DWORD dwReserved9;
    DWORD dwReserved10;
    DWORD dwReserved11;
    DWORD dwReserved12;
} ProductParam;

/* Inner parameters: fifteen fields. Texts are (length, pointer) pairs: for a
 * read the length is the buffer's capacity (the library sets it to the length
 * it wrote), for a write it may be 0 and the text is NUL-terminated. A null
 * pointer means "not wanted" (read) or "leave unchanged" (write). */
typedef struct {
    DWORD dwSize;              /* 1 */
    DWORD dwRemoveSourceLen;   /* 2: report-table removal source */
    char *lpszRemoveSource;    /* 3 */
    FILETIME *lpInnerTime;     /* 4: inner time stamp */
    DWORD dwProductNameLen;    /* 5: product name */
    char *lpszProductName;     /* 6 */
    DWORD dwInnerTablePathLen; /* 7: report table path list */
    char *chInnerTablePath;    /* 8 */
    DWORD dwProductText1Len;   /* 9: product text 1 */
    char *lpszProductText1;    /* 10 */
    DWORD *lpdwLanguageID;     /* 11 */
    DWORD *lpdwProductNumber;  /* 12 */
    DWORD dwProductText2Len;   /* 13: product text 2 */
    char *lpszProductText2;    /* 14 */
    DWORD *lpdwManual;         /* 15: 1 manually maintained */
} InnerProductParam;

/* A report table path list is a sequence of items, each a NUL-terminated
 * path followed by SOV_PATH_ITEM_EXTRA bytes of item data; the list ends with
 * an item whose path is empty. */
#define SOV_PATH_ITEM_EXTRA 12

/* Owned and exported by the product libraries: 1 makes every registration
 * they make for the caller manually maintained. */
extern DWORD dwManual;

/* prodtable.dll: registry number, agent language, the product table. */
DWORD AMACEXSetRegistryNumber(DWORD number);
DWORD AMACRTReadLanguageID(DWORD *languageID);
/* Name lists: count names of up to width characters, slot i at offset
 * i * (width + 1) of data; data is allocated with malloc (release with free),
 * and is null when the list is empty. */
DWORD AMACRTEnumProduct(DWORD *count, DWORD *width, char **data);
DWORD AMACRTCheckProduct(const char *name, DWORD *registered);
DWORD AMACRTIsManualProduct(const char *name);
DWORD AMACRTReadProductParam(DWORD flags, const char *name, ProductParam *param);
DWORD AMACRTGetProductTime(const char *name, FILETIME *time);
DWORD AMACRTDeleteProduct(const char *name);
ProductInfo *GetProductInfo(const char *name);

/* prodregacc.dll: the agent's list of linked products and its report table. */
DWORD AMACRTEnumInnerProduct(DWORD *count, DWORD *width, char **data);
DWORD AMACRTCheckInnerProduct(const char *name, DWORD *linked);
DWORD AMACRTIsManualInnerProduct(const char *name);
DWORD AMACRTReadInnerProductParam(DWORD flags, const char *name, InnerProductParam *param);
DWORD AMACRTWriteInnerProductParam(DWORD flags, const char *name, const InnerProductParam *param);
DWORD AMACRTReadInnerSaveParam(const char *valueName, DWORD *size, DWORD *type, char *buffer);
DWORD AMACRTAddInnerProduct(const char *name);
DWORD AMACRTDeleteInnerProduct(const char *name);
/* mode: 0 import, 1 re-import (oldTable: the path list imported before), 2 remove. */
#define SOV_RTCOPY_IMPORT 0u
#define SOV_RTCOPY_REIMPORT 1u
#define SOV_RTCOPY_REMOVE 2u
DWORD ExecRTCopy(const char *name, DWORD mode, const char *source, DWORD sourceLen, const char *oldTable,
                 DWORD oldTableLen, DWORD languageID, DWORD reserved);

/* produpdate.dll: information files and outer registration. */
ProductInfo *SOVPRGX_readRI(const char *path);
DWORD SOVPRGX_PPVersionNewer(const ProductInfo *newer, const ProductInfo *installed);
/* registerPP, updatePP: (DWORD)-1 on failure. */
DWORD registerPP(const ProductInfo *info);
DWORD updatePP(const ProductInfo *info);
DWORD UpdateSrc(const char *name);

#define SOV_PP_FAILED 0xFFFFFFFFu

#pragma GCC visibility pop
#ifdef __cplusplus
} /* extern "C" */

/* Pointer fields take the platform's pointer width; on a 32-bit build every
 * field is 32 bits wide, as the libraries were first built. */
#if UINTPTR_MAX == 0xFFFFFFFFu
#define SOV_PP_OFFSETS 0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44
#define SOV_IPP_OFFSETS 0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56
static_assert(sizeof(ProductParam) == 48, "ProductParam: twelve 32-bit fields");
static_assert(sizeof(InnerProductParam) == 60, "InnerProductParam: fifteen 32-bit fields");
#else
#define SOV_PP_OFFSETS 0, 4, 8, 12, 16, 24, 28, 32, 36, 40, 44, 48
#define SOV_IPP_OFFSETS 0, 4, 8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 88, 96, 104
static_assert(sizeof(ProductParam) == 56, "ProductParam: twelve fields, field 5 a 64-bit pointer");
static_assert(sizeof(InnerProductParam) == 112, "InnerProductParam: fifteen fields, pointers 64-bit");
#endif
namespace sov_prodlib_layout {
constexpr size_t pp[] = {SOV_PP_OFFSETS};
constexpr size_t ipp[] = {SOV_IPP_OFFSETS};
static_assert(offsetof(ProductParam, dwSize) == pp[0] && offsetof(ProductParam, dwReserved2) == pp[1] &&
                  offsetof(ProductParam, dwReserved3) == pp[2] && offsetof(ProductParam, dwSourceLen) == pp[3] &&
                  offsetof(ProductParam, lpszSource) == pp[4] && offsetof(ProductParam, dwReserved6) == pp[5] &&
                  offsetof(ProductParam, dwReserved12) == pp[11],
              "ProductParam field offsets");
static_assert(offsetof(InnerProductParam, dwSize) == ipp[0] &&
                  offsetof(InnerProductParam, dwRemoveSourceLen) == ipp[1] &&
                  offsetof(InnerProductParam, lpszRemoveSource) == ipp[2] &&
                  offsetof(InnerProductParam, lpInnerTime) == ipp[3] &&
                  offsetof(InnerProductParam, dwProductNameLen) == ipp[4] &&
                  offsetof(InnerProductParam, lpszProductName) == ipp[5] &&
                  offsetof(InnerProductParam, dwInnerTablePathLen) == ipp[6] &&
                  offsetof(InnerProductParam, chInnerTablePath) == ipp[7] &&
                  offsetof(InnerProductParam, dwProductText1Len) == ipp[8] &&
                  offsetof(InnerProductParam, lpszProductText1) == ipp[9] &&
                  offsetof(InnerProductParam, lpdwLanguageID) == ipp[10] &&
                  offsetof(InnerProductParam, lpdwProductNumber) == ipp[11] &&
                  offsetof(InnerProductParam, dwProductText2Len) == ipp[12] &&
                  offsetof(InnerProductParam, lpszProductText2) == ipp[13] &&
                  offsetof(InnerProductParam, lpdwManual) == ipp[14],
              "InnerProductParam field offsets");
} // namespace sov_prodlib_layout
#undef SOV_PP_OFFSETS
#undef SOV_IPP_OFFSETS
static_assert(offsetof(ProductInfo, szProductName) == 0 && offsetof(ProductInfo, szProductText1) == 256 &&
                  offsetof(ProductInfo, szLanguageID) == 512 && offsetof(ProductInfo, szProductNumber) == 528 &&
                  offsetof(ProductInfo, szProductText2) == 544 && offsetof(ProductInfo, szVersion) == 800 &&
                  offsetof(ProductInfo, szReportTableSource) == 832,
              "ProductInfo: the tools' fields first, in order");
static_assert(sizeof(ProductInfo) == 1086, "ProductInfo");
#endif

#endif

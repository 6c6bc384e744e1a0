/*
 * nvdxl32_tour: a caller of the query interface library from outside the
 * system. Lists the host systems the router knows, the files of a library,
 * the fields of a file, and runs a SELECT through the select API.
 *
 *   nvdxl32_tour [SYSTEM [LIBRARY [FILE [STATEMENT]]]]
 *
 * Defaults: SOCKHOST, QGPL, CUSTOMER, "SELECT * FROM LIBRARY/FILE".
 * Build (from the source folder, after ./norvane setup):
 *
 *   cc -Iqueryif/include examples/nvdxl32_tour.c -Lbuild/lib -lnvdxl32 \
 *      -Wl,-rpath,$PWD/build/lib -o nvdxl32_tour
 */
#include <stdio.h>
#include <string.h>

#include "nvdxl32.h"

/* Prints a blank-padded fixed-width text without its padding. */
static void print_trimmed(const char* text, int width) {
  int length = 0;
  while (length < width && text[length] != '\0') ++length;
  while (length > 0 && text[length - 1] == ' ') --length;
  printf("%.*s", length, text);
}

static int list_systems(void) {
  uint32_t count = 0;
  char names[NVD_SYSTEM_LIST_SIZE];
  int32_t rc = NvdSysList(NULL, &count, names);
  if (rc != 0) {
    fprintf(stderr, "system list: error %d\n", (int)rc);
    return 1;
  }
  printf("Systems (%u)\n", (unsigned)count);
  for (uint32_t i = 0; i < count && i < NVD_SYSTEM_LIST_SIZE / 10; ++i) {
    printf("  ");
    print_trimmed(names + 10 * i, 10);
    printf("\n");
  }
  return 0;
}

static int list_files(const char* clause, const char* library) {
  char text[64];
  char entry[NVD_TABLE_ENTRY_SIZE];
  snprintf(text, sizeof text, "%s/", library);
  int32_t rc = NvdQryTables(NULL, clause, text);
  if (rc != 0) {
    fprintf(stderr, "files of %s: error %d\n", library, (int)rc);
    return 1;
  }
  printf("Files of %s\n", library);
  while ((rc = NvdFetchTables(NULL, 1, entry)) == 0) {
    printf("  %-21.21s", entry); /* name in bytes 0-20, text from 25 */
    print_trimmed(entry + 25, 50);
    printf("\n");
  }
  return rc == NVD_RC_NO_MORE_DATA ? 0 : 1;
}

static int list_fields(const char* clause, const char* library, const char* file) {
  char text[64];
  char field[NVD_COLUMN_RECORD_SIZE];
  snprintf(text, sizeof text, "%s/%s", library, file);
  int32_t rc = NvdQryColumns(NULL, clause, text);
  if (rc != 0) {
    fprintf(stderr, "fields of %s: error %d\n", text, (int)rc);
    return 1;
  }
  printf("Fields of %s\n", text);
  while ((rc = NvdFetchColumns(NULL, field)) == 0) {
    int16_t length, digits, decimals;
    memcpy(&length, field + 16, 2);
    memcpy(&digits, field + 18, 2);
    memcpy(&decimals, field + 20, 2);
    printf("  %-10.10s %-5.5s %4d %3d,%-2d ", field, field + 10, length, digits, decimals);
    print_trimmed(field + 22, 50);
    printf("\n");
  }
  return rc == NVD_RC_NO_MORE_DATA ? 0 : 1;
}

static int run_select(const char* system, const char* statement) {
  NvdSelectHandle handle;
  int32_t rc = NvdSelectApi(&handle, system, statement);
  if (rc != 0) {
    fprintf(stderr, "select: error %d\n", (int)rc);
    return 1;
  }
  printf("%s\n ", statement);
  for (int i = 0; i < handle.fieldCount; ++i) {
    NvdSelectField info;
    NvdExtractFieldInfo(&handle, &info, i);
    printf(" %s", info.name);
  }
  printf("\n");
  int rows = 0;
  while (NvdFetchApi(&handle) == 0) {
    printf(" ");
    for (int i = 0; i < handle.fieldCount; ++i) {
      char value[512];
      int32_t length = NvdFieldApi(&handle, value);
      printf(" %.*s", (int)length, value);
    }
    printf("\n");
    ++rows;
  }
  printf("(%d rows)\n", rows);
  NvdCloseApi(&handle);
  return 0;
}

int main(int argc, char** argv) {
  const char* system = argc > 1 ? argv[1] : "SOCKHOST";
  const char* library = argc > 2 ? argv[2] : "QGPL";
  const char* file = argc > 3 ? argv[3] : "CUSTOMER";
  char clause[32];
  char statement[256];
  snprintf(clause, sizeof clause, "SYSTEM(%.10s)", system);
  if (argc > 4)
    snprintf(statement, sizeof statement, "%s", argv[4]);
  else
    snprintf(statement, sizeof statement, "SELECT * FROM %s/%s", library, file);

  int failed = list_systems();
  failed |= list_files(clause, library);
  failed |= list_fields(clause, library, file);
  failed |= run_select(system, statement);
  NvdResetApi();
  return failed;
}

/* A program linked against the library (not loading it by name) that
 * prompts for the parameters of its argument and prints the result: the
 * library must find its own dialog template without its attach having run. */
#include <stdio.h>
#include <string.h>

#include "nvdxl32.h"

int main(int argc, char** argv) {
  char text[NVD_PROMPT_TEXT_SIZE] = {0};
  if (argc > 1) strncpy(text, argv[1], sizeof text - 1);
  int32_t result = NvdEnterParam(text);
  printf("%d %s\n", (int)result, text);
  return 0;
}

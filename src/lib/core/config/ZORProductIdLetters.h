// The letter form of a product id, used in configuration and log file names.
#ifndef ZOR_CORE_CONFIG_ZORPRODUCTIDLETTERS_H
#define ZOR_CORE_CONFIG_ZORPRODUCTIDLETTERS_H

#include <string>

// Each decimal digit d of productId becomes the d-th letter of "kbmtxdqhwz";
// every other byte is skipped. The table never changes: existing file names
// carry its letters.
std::string productIdToLetters(const std::string& productId);

#endif

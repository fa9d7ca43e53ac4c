// Exported assignments of the plain records of the public header.
#include "zorsdk_types.h"

// Copies the pointers, not the texts: both records refer to the same strings afterwards, and
// nothing is freed.
ZORExceptionEvent& ZORExceptionEvent::operator=(const ZORExceptionEvent& other) {
    text1 = other.text1;
    text2 = other.text2;
    text3 = other.text3;
    text4 = other.text4;
    return *this;
}

// Moving equals copying here: other keeps its pointers.
ZORExceptionEvent& ZORExceptionEvent::operator=(ZORExceptionEvent&& other) {
    text1 = other.text1;
    text2 = other.text2;
    text3 = other.text3;
    text4 = other.text4;
    return *this;
}

// The pair's texts are shared the same way, so their owner must outlive both records.
ZORNameValuePair& ZORNameValuePair::operator=(const ZORNameValuePair& other) {
    name = other.name;
    value = other.value;
    return *this;
}

ZORNameValuePair& ZORNameValuePair::operator=(ZORNameValuePair&& other) {
    name = other.name;
    value = other.value;
    return *this;
}

#pragma once
// The numbering shared by notifications and undoable commands. A
// notification's code says what happened; an operation code (100xx) also
// names the work a progress or prompt notification belongs to.

#include <cstdint>

enum bfNotificationCode : int32_t {
    // An application-wide report without a closer code (the string table
    // could not be loaded).
    bfNotificationGeneric = 0,

    // Commands and operations.
    bfCommandUnfinished = 10001,       // wraps a command while a slider is still dragged
    bfOperationDocumentRead = 10002,   // reading a document: progress, prompts, errors
    bfOperationDocumentWrite = 10003,  // writing a document
    bfOperationDocumentPrint = 10004,  // converting a document for the printer
    bfCommandUnrecorded = 10027,       // executed, never recorded in the history

    // Document and view notifications.
    bfNotificationDocumentRead = 20001,
    bfNotificationRedraw = 20002,
    bfNotificationImagesInvalid = 20003,
    bfNotificationDocumentClosed = 20004,
    bfNotificationCurrentDocument = 20005,
    bfNotificationDocumentWritten = 20006,
    bfNotificationEmbeddedProfile = 20007,
    bfNotificationHistoryChanged = 20008,      // data: the command executed, undone or redone
    bfNotificationUpdateRect = 20009,          // conversion progress of a rectangle
    bfNotificationDevelopmentChanged = 20010,  // development parameters or display changed
    bfNotificationZoomChanged = 20011,
    bfNotificationFitRequest = 20012,
    bfNotificationVisibleAreaChanged = 20013,
    bfNotificationTrimmingChanged = 20014,
    bfNotificationCompareMode = 20016,
    bfNotificationPixelInformation = 20017,
    bfNotificationSelectionChanged = 20018,
    bfNotificationSelectedAreaHistogram = 20019,
    bfNotificationGrayPointPicked = 20020,
    bfNotificationComparisonSynchronized = 20021,
    bfNotificationVersionsChanged = 20023,
    bfNotificationConversionFinished = 20025,
    bfNotificationPointerToolChanged = 20026,
    bfNotificationMonitorProfileChanged = 20027,
    bfNotificationCancelRequest = 20031,       // data: the operation code to cancel
    bfNotificationOperationCancelled = 20032,
};

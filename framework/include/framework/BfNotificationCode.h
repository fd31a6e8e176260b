#pragma once
// The numbering shared by notifications and undoable commands. A
// notification's code says what happened; an operation code (100xx) also
// names the work a progress or prompt notification belongs to.

#include <cstdint>

enum bfNotificationCode : int32_t {
    // An application-wide report without a closer code (the string table
    // could not be loaded).
    bfNotificationGeneric = 0,

    // Commands and operations. A development command's code names the
    // parameter it edits.
    bfCommandUnfinished = 10001,       // wraps a command while a slider is still dragged
    bfOperationDocumentRead = 10002,   // reading a document: progress, prompts, errors
    bfOperationDocumentWrite = 10003,  // writing a document
    bfOperationDocumentPrint = 10004,  // converting a document for the printer
    bfCommandRotate = 10005,
    bfCommandWhiteBalance = 10006,     // white-balance mode and colour temperature
    bfCommandTemperatureAdjust = 10007,
    bfCommandColorRendering = 10008,
    bfCommandSaturation = 10009,
    bfCommandContrast = 10010,
    bfCommandExposure = 10011,
    bfCommandApConGain = 10012,
    bfCommandOverShoot = 10013,
    bfCommandUnderShoot = 10014,
    bfCommandThreshold = 10015,
    bfCommandNrGain = 10016,
    bfCommandNrEdge = 10017,
    bfCommandHue = 10018,
    bfCommandGrayPoint = 10019,
    bfCommandTakeComparison = 10020,   // the comparison image's parameters taken over
    bfCommandToneCurves = 10021,
    bfCommandEffectMode = 10022,
    bfCommandParameterSet = 10023,     // a whole set (paste, pool)
    bfCommandColorMode = 10024,        // also the code of its confirmation prompt
    bfCommandTrimming = 10025,
    bfCommandVersionAdd = 10026,
    bfCommandUnrecorded = 10027,       // executed, never recorded in the history (a version switch)
    bfCommandVersionChangeCurrent = 10028,
    bfCommandVersionDelete = 10029,
    bfOperationBatchPreparation = 10030, // the checks and questions before a batch starts
    bfCommandKLVShoulder = 10031,
    bfCommandKLVAnkle = 10032,
    bfCommandNrChroma = 10033,
    bfCommandFlagHueTurnBlock = 10034,
    bfOperationParameterFile = 10036,  // parameter sets stored or read
    bfCommandEnableKLV = 10037,
    bfCommandEnableNR = 10038,

    // Document and view notifications.
    bfNotificationDocumentRead = 20001,
    bfNotificationRedraw = 20002,
    bfNotificationImagesInvalid = 20003,
    bfNotificationDocumentClosed = 20004,
    bfNotificationCurrentDocument = 20005,
    bfNotificationDocumentWritten = 20006,
    bfNotificationHistoryChanged = 20008,      // data: the command executed, undone or redone
    bfNotificationUpdateRect = 20009,          // conversion progress of a rectangle
    bfNotificationDevelopmentChanged = 20010,  // development parameters or display changed
    bfNotificationZoomChanged = 20011,
    bfNotificationFitRequest = 20012,
    bfNotificationVisibleAreaChanged = 20013,
    bfNotificationTrimmingChanged = 20014,
    bfNotificationPixelRequest = 20015,        // data: BfPointImage, the pixel under the pointer
    bfNotificationCompareMode = 20016,
    bfNotificationPixelInformation = 20017,
    bfNotificationSelectionChanged = 20018,
    bfNotificationSelectedAreaHistogram = 20019,
    bfNotificationGrayPointPicked = 20020,
    bfNotificationComparisonSynchronized = 20021,
    bfNotificationVersionsChanged = 20023,
    bfNotificationTaskConverted = 20024,       // data: the convert task that converted its tile
    bfNotificationConversionFinished = 20025,
    bfNotificationPointerToolChanged = 20026,
    bfNotificationMonitorProfileChanged = 20027,
    bfNotificationStepFinished = 20028,        // a progress view moved to its next step
    bfNotificationItemFinished = 20029,        // a progress view finished an item
    bfNotificationOperationFinished = 20030,   // a progress view finished its last item
    bfNotificationCancelRequest = 20031,       // data: the operation code to cancel
    bfNotificationOperationCancelled = 20032,
    bfNotificationOperationError = 20033,      // data: the error notification
    bfNotificationOperationWarning = 20034,    // data: the warning notification
    bfNotificationBatchMessage = 20035,        // data: the message text
    bfNotificationProgressStarted = 20036,
    bfNotificationBatchFinished = 20037,
    bfNotificationBatchItemFinished = 20038,   // the batch gave up on its current file
    bfNotificationVzkConversionProgress = 20039, // a .VZK file becoming a .QM2: per cent done
    bfNotificationVzkConversionFinished = 20040, // that conversion has ended; its result waits
    bfNotificationEmbeddedPreview = 20041,     // a RAW file's embedded preview is decoded and held
};

// WebKit rings a focus that a script moves only when asked to: a focus moved for the keyboard's
// sake asks, so the user sees where it went.
export const RINGED = { focusVisible: true } as FocusOptions;

// The two kinds of message a screen raises; sonner's `toast` is one, tests give a fake.
export interface Toasts {
  success(message: string): void;
  error(message: string): void;
}

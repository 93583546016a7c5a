// One application window for a whole node:test suite: started on the profile before the
// suite's tests, stopped and the profile removed after them.
import { after, before } from "node:test";
import { launchApp, makeProfile } from "./harness.mjs";

export function windowForSuite(profile = makeProfile(), launchOptions = {}) {
  let app;
  before(async () => {
    app = await launchApp(profile, {}, launchOptions);
  });
  after(async () => {
    await app?.stop();
    profile.remove();
  });
  return {
    profile,
    get driver() {
      return app.driver;
    },
    /** The application's process, or null once it has ended. */
    appPid() {
      return app.appPid();
    },
    /** Stops the application and starts it again on the same profile; `whileStopped` runs between. */
    async restart(whileStopped = async () => {}) {
      await app.stop();
      await whileStopped();
      app = await launchApp(profile, {}, launchOptions);
    },
  };
}

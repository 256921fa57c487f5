// The organisation the binary under test was built for: the four settings of its build, which
// tests/CMakeLists.txt passes to every end-to-end test. Tests make their addresses and expected
// texts from these, so that a build for another organisation passes its own tests.
function setting(name) {
  const value = process.env[name];
  if (value === undefined || value === '') {
    throw new Error(`${name} must hold the build's setting (tests/CMakeLists.txt sets it)`);
  }
  return value;
}

export const ORG = Object.freeze({
  mailSuffix: setting('QUILLET_ORG_MAIL_SUFFIX'),
  managedRootDomain: setting('QUILLET_MANAGED_ROOT_DOMAIN'),
  name: setting('QUILLET_ORG_NAME'),
  mailSystemName: setting('QUILLET_MAIL_SYSTEM_NAME'),
});

// An organisation address: the local part followed by the organisation mail suffix.
export const org = (local) => `${local}${ORG.mailSuffix}`;

// A root address under the managed root-mail domain.
export const managedRoot = (local) => `${local}@${ORG.managedRootDomain}`;

// The line that refuses an address without the organisation mail suffix.
export const notOrganisation = (address) => `Contact ${address} is not a ${ORG.name} email address.\n`;

// The report's notice for a root address outside the managed root-mail domain.
export const unmanagedNotice =
  `\t ** Notice account email is a distribution list and NOT managed by ${ORG.mailSystemName}\n` +
  '\t ** Modifing this list will have no impact on notifications\n\n';

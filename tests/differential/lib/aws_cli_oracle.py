"""What the AWS command line (Debian's awscli, through its own botocore) resolves for each case.

Reads a JSON array of cases from standard input, each {"id", "env", "settings"}; writes one
JSON line per case: {"id", "credentials": {"access", "secret", "token"} or null, "error",
"settings": {...}}. Each case runs with exactly its environment, in a new session. An AssumeRole
call never leaves the process: it is answered here from the caller's access key and the role,
by the rule the test's own STS stand-in follows (assumed_keys below).
"""
import json
import os
import sys
import urllib.parse

from awscli.botocore.awsrequest import AWSResponse
from awscli.botocore.session import Session


def assumed_keys(source_access_key, role_arn):
    name = role_arn.rsplit("/", 1)[-1]
    return ("AR_%s_%s" % (name, source_access_key), "SR_%s_%s" % (name, source_access_key),
            "TR_%s_%s" % (name, source_access_key))


class _Raw:
    def __init__(self, body):
        self._body = body

    def stream(self, **_):
        yield self._body


def answer_assume_role(request, **_):
    body = request.body
    if isinstance(body, bytes):
        body = body.decode()
    form = dict(urllib.parse.parse_qsl(body or ""))
    auth = request.headers.get("Authorization", b"")
    if isinstance(auth, bytes):
        auth = auth.decode()
    source = auth.split("Credential=", 1)[1].split("/", 1)[0]
    key, secret, token = assumed_keys(source, form.get("RoleArn", ""))
    xml = (
        "<AssumeRoleResponse xmlns=\"https://sts.amazonaws.com/doc/2011-06-15/\"><AssumeRoleResult>"
        "<Credentials><AccessKeyId>%s</AccessKeyId><SecretAccessKey>%s</SecretAccessKey>"
        "<SessionToken>%s</SessionToken><Expiration>2099-01-01T00:00:00Z</Expiration>"
        "</Credentials><AssumedRoleUser><Arn>arn:aws:sts::111111111111:assumed-role/r/s</Arn>"
        "<AssumedRoleId>AROA:s</AssumedRoleId></AssumedRoleUser></AssumeRoleResult>"
        "</AssumeRoleResponse>" % (key, secret, token)
    ).encode()
    return AWSResponse(request.url, 200, {"Content-Type": "text/xml"}, _Raw(body=xml))


def settings_of(session, names):
    out = {}
    for name in names:
        try:
            value = session.get_config_variable(name)
        except Exception as err:  # a value the command line cannot read
            value = "error: %s" % type(err).__name__
        out[name] = value
    return out


def resolve(case):
    os.environ.clear()
    os.environ.update(case["env"])
    result = {"id": case["id"], "credentials": None, "error": ""}
    try:
        session = Session()
        session.register("before-send.sts.AssumeRole", answer_assume_role)
        if case.get("settings"):
            result["settings"] = settings_of(session, case["settings"])
        credentials = session.get_credentials()
        if credentials is None:
            result["error"] = "no credentials"
        else:
            frozen = credentials.get_frozen_credentials()
            result["credentials"] = {
                "access": frozen.access_key or "",
                "secret": frozen.secret_key or "",
                "token": frozen.token or "",
            }
    except Exception as err:
        result["error"] = "%s: %s" % (type(err).__name__, err)
    return result


def main():
    cases = json.load(sys.stdin)
    for case in cases:
        sys.stdout.write(json.dumps(resolve(case)) + "\n")
    sys.stdout.flush()


if __name__ == "__main__":
    main()

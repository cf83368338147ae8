// Command-line options of the simulator.
import { parseControlAddress, type ControlAddress } from "./control.js";
import { parseLink, type Link } from "./provision.js";
import { DEFAULT_PORTS, SERVICE_NAMES, type ServiceName } from "./services/index.js";

export const USAGE = `usage: dronesim --scenario FILE [options]

  --scenario FILE         the fleet to simulate (JSON)
  --control unix:PATH     control interface on a Unix socket
  --control HOST:PORT     control interface on loopback (127.x.x.x, localhost, [::1])
  --log FILE|-            JSON lines of requests and events (default -: standard output)
  --provision none|ip     ip: add and remove drone addresses with ip(8) (needs root,
                          meant for the lab's drone namespace); none (default): the
                          addresses already exist
  --link DEV=CIDR[,CIDR]  with --provision ip: which device carries which networks
  --port SERVICE=PORT     listen on another port (defaults: agent=5050, web=8080,
                          module=8000)
  --print WHAT            print the scenario's topology or addresses and exit
  --check                 check the scenario, print a summary and exit`;

export interface Options {
  scenario: string;
  control: ControlAddress | null;
  log: string;
  provision: "none" | "ip";
  links: Link[];
  ports: Record<ServiceName, number>;
  print: "topology" | "addresses" | null;
  check: boolean;
}

export class UsageError extends Error {}

export function parseOptions(argv: string[]): Options {
  const o: Options = {
    scenario: "",
    control: null,
    log: "-",
    provision: "none",
    links: [],
    ports: { ...DEFAULT_PORTS },
    print: null,
    check: false,
  };
  for (let i = 0; i < argv.length; i++) {
    const flag = argv[i]!;
    const value = (): string => {
      const v = argv[++i];
      if (v === undefined) throw new UsageError(`${flag} needs a value`);
      return v;
    };
    try {
      switch (flag) {
        case "--scenario":
          o.scenario = value();
          break;
        case "--control":
          o.control = parseControlAddress(value());
          break;
        case "--log":
          o.log = value();
          break;
        case "--provision": {
          const v = value();
          if (v !== "none" && v !== "ip") throw new UsageError("--provision takes none or ip");
          o.provision = v;
          break;
        }
        case "--link":
          o.links.push(parseLink(value()));
          break;
        case "--port": {
          const v = value();
          const m = v.match(/^([a-z]+)=(\d{1,5})$/);
          if (!m || !(SERVICE_NAMES as readonly string[]).includes(m[1]!) || Number(m[2]) < 1 || Number(m[2]) > 65535) {
            throw new UsageError(`--port ${v}: expected SERVICE=PORT with SERVICE one of ${SERVICE_NAMES.join(", ")}`);
          }
          o.ports[m[1] as ServiceName] = Number(m[2]);
          break;
        }
        case "--print": {
          const v = value();
          if (v !== "topology" && v !== "addresses") throw new UsageError("--print takes topology or addresses");
          o.print = v;
          break;
        }
        case "--check":
          o.check = true;
          break;
        case "-h":
        case "--help":
          throw new UsageError(USAGE);
        default:
          throw new UsageError(`unknown option ${flag}`);
      }
    } catch (e) {
      if (e instanceof UsageError) throw e;
      throw new UsageError((e as Error).message);
    }
  }
  if (o.scenario === "") throw new UsageError("--scenario FILE is required");
  if (o.provision === "ip" && o.links.length === 0) throw new UsageError("--provision ip needs at least one --link DEV=CIDR");
  return o;
}

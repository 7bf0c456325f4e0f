#!/usr/bin/python3
"""A Modbus RTU slave on a serial port, served by pymodbus 3.0.

Holds the whole holding-register space (addresses as on the wire), answers
every function pymodbus implements, such as Diagnostics Return Query Data
and the register writes, and prints on standard output, one line each:

  ready PORT slave ADDRESS        once the port is open
  write AAAA VVVV [VVVV...]       each register write, in hex, as stored

SIGTERM or SIGINT ends it with status 0. Without pymodbus or pyserial-asyncio
it says so on standard error and exits with status 3.
"""
import argparse
import asyncio
import logging
import signal
import sys

try:
    from pymodbus.datastore import (
        ModbusSequentialDataBlock,
        ModbusServerContext,
        ModbusSlaveContext,
    )
    from pymodbus.server.async_io import ModbusSerialServer
    from pymodbus.transaction import ModbusRtuFramer
except ImportError as error:
    print(f"needs python3-pymodbus and python3-serial-asyncio: {error}",
          file=sys.stderr)
    sys.exit(3)


class PrintedRegisters(ModbusSequentialDataBlock):
    """Holding registers that print every write."""

    def setValues(self, address, values):
        if not isinstance(values, list):
            values = [values]
        super().setValues(address, values)
        words = " ".join(f"{value:04x}" for value in values)
        print(f"write {address:04x} {words}", flush=True)


async def serve(arguments):
    registers = PrintedRegisters(0, [0] * 0x10000)
    # zero_mode: register N of a request is register N of the block.
    slave = ModbusSlaveContext(hr=registers, zero_mode=True)
    # Not single: frames for any other address go unanswered, as on a bus.
    context = ModbusServerContext(slaves={arguments.slave: slave},
                                  single=False)
    server = ModbusSerialServer(
        context,
        framer=ModbusRtuFramer,
        port=arguments.port,
        baudrate=arguments.baudrate,
        bytesize=arguments.bytesize,
        parity=arguments.parity,
        stopbits=arguments.stopbits,
        ignore_missing_slaves=True,
    )
    await server.start()
    if server.transport is None:
        raise OSError(f"cannot open {arguments.port}")
    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    for number in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(number, stop.set)
    print(f"ready {arguments.port} slave {arguments.slave}", flush=True)
    await stop.wait()
    # pymodbus reports the cancellation of its own handler at a stop as an
    # error.
    logging.getLogger("pymodbus").setLevel(logging.CRITICAL)
    await server.shutdown()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("port", help="serial device, such as /tmp/ttyModbus")
    parser.add_argument("--slave", type=int, default=1,
                        help="slave address (default 1)")
    parser.add_argument("--baudrate", type=int, default=9600)
    parser.add_argument("--bytesize", type=int, default=8)
    parser.add_argument("--parity", default="N", choices=["N", "E", "O"],
                        help="default N: a pseudo-terminal may refuse parity")
    parser.add_argument("--stopbits", type=int, default=1)
    asyncio.run(serve(parser.parse_args()))


if __name__ == "__main__":
    main()
